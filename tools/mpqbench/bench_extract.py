#!/usr/bin/env python3
# Times "mpqtool extract ARCHIVE --all DIR" beside another MPQ tool's
# extraction of the same archive (default: smpq, Debian's package), on every
# core and on one thread, interleaved run by run so that a drift of the
# machine's speed falls on both alike. Each run extracts into an empty
# folder; emptying it is not timed. The archives are maps of about 20
# members and archives of 10,000 small members, as "mpqbench --write-maps"
# makes them, or those of a folder given. A run right after another
# program (the other tool, or the other build) is a few percent slower, so
# the other tool runs last in each round and ours run forwards and
# backwards in turn (give an even number of runs): all cores and one
# thread then follow another program equally often. The first run of each
# archive checks that both tools wrote the same files. The folders are made under
# TMPDIR (a tmpfs or a disk, as it names).
#   python3 tools/mpqbench/bench_extract.py [--runs N] [--dir ARCHIVES]
#       [--mpqtool PATH] [--base PATH] [--peer COMMAND]
# --base names a second mpqtool to time beside the first (an older build).
import argparse
import filecmp
import os
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


def run_timed(argv, cwd):
    """Wall seconds of one run of argv in cwd, its output thrown away."""
    devnull = os.open(os.devnull, os.O_WRONLY)
    start = time.perf_counter()
    proc = subprocess.Popen(argv, cwd=cwd, stdout=devnull, stderr=devnull, close_fds=False)
    status = proc.wait()
    elapsed = time.perf_counter() - start
    os.close(devnull)
    if status != 0:
        sys.exit(f"bench_extract: {shlex.join(argv)} exited {status}")
    return elapsed


def fresh(folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.mkdir(folder)


def same_trees(a, b):
    """The same files, but for the archive's own "(listfile)" and the like,
    which the other tool leaves out."""
    compare = filecmp.dircmp(a, b)
    if [n for n in compare.left_only if not n.startswith("(")] or compare.right_only or compare.funny_files:
        return False
    _, mismatch, errors = filecmp.cmpfiles(a, b, compare.common_files, shallow=False)
    if mismatch or errors:
        return False
    return all(same_trees(os.path.join(a, d), os.path.join(b, d)) for d in compare.common_dirs)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--dir", help="a folder of archives (default: made with mpqbench --write-maps)")
    parser.add_argument("--mpqtool", default=os.path.join(ROOT, "build", "mpqtool"))
    parser.add_argument("--base", help="a second mpqtool to time beside the first")
    parser.add_argument("--peer", default="smpq -x -q", help="the other tool's extraction, given the archive last")
    args = parser.parse_args()
    peer = shlex.split(args.peer)
    if not shutil.which(peer[0]):
        print(f"bench_extract: {peer[0]} is not installed (apt-get install {peer[0]}); skipped")
        return 0
    work = tempfile.mkdtemp(prefix="gvn-bench-extract-")
    try:
        archives = args.dir
        if not archives:
            archives = os.path.join(work, "archives")
            os.mkdir(archives)
            subprocess.run([os.path.join(ROOT, "build", "mpqbench"), "--write-maps", archives], check=True)
        names = sorted(n for n in os.listdir(archives) if n.lower().endswith((".w3x", ".w3m", ".mpq")))
        out = os.path.join(work, "out")
        commands = [("all cores", lambda a: ([args.mpqtool, "extract", a, "--all", out], work)),
                    ("one thread", lambda a: ([args.mpqtool, "extract", a, "--all", out, "--jobs", "1"], work))]
        if args.base:
            commands.append(("base, all cores", lambda a: ([args.base, "extract", a, "--all", out], work)))
        commands.append(("peer", lambda a: (peer + [a], out)))
        print(f"{'archive':<12} " + " ".join(f"{label + ' ms':>17}" for label, _ in commands) +
              "  " + " ".join(f"{label[:10] + '/peer':>16}" for label, _ in commands[:-1]) +
              f"  {'all/one':>8}")
        worst = [0.0] * (len(commands) - 1)
        worst_gain = 0.0
        for name in names:
            archive = os.path.join(archives, name)
            fresh(out)
            run_timed(*commands[-1][1](archive))
            peer_tree = os.path.join(work, "peer-tree")
            shutil.rmtree(peer_tree, ignore_errors=True)
            os.rename(out, peer_tree)
            fresh(out)
            run_timed(*commands[0][1](archive))
            if not same_trees(out, peer_tree):
                sys.exit(f"bench_extract: {name}: the two tools wrote different files")
            times = [[] for _ in commands]
            ours = list(range(len(commands) - 1))
            for run in range(args.runs):
                # Ours forwards and backwards in turn, the other tool last:
                # see the top.
                for k in (ours if run % 2 == 0 else ours[::-1]) + [len(ours)]:
                    fresh(out)
                    times[k].append(run_timed(*commands[k][1](archive)))
            medians = [statistics.median(t) * 1000 for t in times]
            ratios = [statistics.median(a / p for a, p in zip(t, times[-1])) for t in times[:-1]]
            # All cores against one thread, run by run: above 1 the threads cost.
            gain = statistics.median(a / o for a, o in zip(times[0], times[1]))
            worst = [max(w, r) for w, r in zip(worst, ratios)]
            worst_gain = max(worst_gain, gain)
            print(f"{name:<12} " + " ".join(f"{m:>17.2f}" for m in medians) + "  " +
                  " ".join(f"{r:>16.2f}" for r in ratios) + f"  {gain:>8.2f}", flush=True)
        print("largest ratio to the peer: " +
              ", ".join(f"{label} {w:.2f}" for (label, _), w in zip(commands, worst)) +
              f"; largest all cores/one thread {worst_gain:.2f}")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
