#!/bin/sh
# Times the script runtime beside Lua 5.4, interleaved in one run: every pair
# of programs NAME.j and NAME.lua that do the same work (tools/jhost/bench,
# or the folder given: loops, recursive calls and string work, inside main
# or in timer callbacks), and loading the outside game's common.j and
# Blizzard.j. Each program is timed twice: by its own clock (the runtime's
# "ran in", the processor time its frames took with loading left out,
# against os.clock around the Lua program) and as a whole process
# (processor time, start to exit). Loading is the whole process of
# "jhost run common.j Blizzard.j" on a script whose main does nothing,
# against Lua's start.
#   sh tools/jhost/bench_vs_lua.sh [RUNS] [FOLDER]
# JHOST names the jhost to time (default build/jhost), JHOST_BASE a second
# one to time beside it, JHOST_EVALUATOR the evaluator they are told to use
# (tree, prepared or flat; unset, each its default); GVN_FIXTURES_DIR the
# reference data folder
# (its jass/ holds common.j and Blizzard.j; default: a shared/fixtures
# beside the checkout or one of its parents, as the build looks for it).
# Without lua5.4 it says so and ends.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
runs=${1:-7}
bench=${2:-$root/tools/jhost/bench}
jhost=${JHOST:-$root/build/jhost}
base=${JHOST_BASE:-}
evaluator=${JHOST_EVALUATOR:-}
. "$root/tools/jhost/bench_fixtures.sh"
[ -n "$fixtures" ] || { echo "bench_vs_lua: no common.j found; set GVN_FIXTURES_DIR" >&2; exit 2; }
if ! command -v lua5.4 >/dev/null 2>&1; then
  echo "bench_vs_lua: lua5.4 is not installed (apt-get install lua5.4); skipped"
  exit 0
fi
for f in "$fixtures/common.j" "$fixtures/Blizzard.j" "$jhost" ${base:+"$base"}; do
  [ -e "$f" ] || { echo "bench_vs_lua: missing $f" >&2; exit 2; }
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
printf 'function main takes nothing returns nothing\nendfunction\n' >"$tmp/empty.j"

# Runs a command with its output in $tmp/out and $tmp/err and prints the
# processor time it took as a whole process, in milliseconds.
process_ms() {
  python3 -c '
import resource, subprocess, sys
before = resource.getrusage(resource.RUSAGE_CHILDREN)
with open(sys.argv[1], "wb") as out, open(sys.argv[2], "wb") as err:
    status = subprocess.run(sys.argv[3:], stdout=out, stderr=err).returncode
after = resource.getrusage(resource.RUSAGE_CHILDREN)
print("%.3f" % ((after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime) * 1000))
sys.exit(status)' "$tmp/out" "$tmp/err" "$@"
}

# One run of a program: "OWN PROCESS" in milliseconds, its output kept.
jass_run() { # jhost program
  whole=$(process_ms "$1" run "$fixtures/common.j" "$fixtures/Blizzard.j" "$2" --frames 41 --time \
    ${evaluator:+--evaluator "$evaluator"}) || { cat "$tmp/err" >&2; exit 1; }
  echo "$(sed -n 's/^jhost: ran in \([0-9.]*\) ms$/\1/p' "$tmp/err") $whole"
}
lua_run() { # program
  whole=$(process_ms lua5.4 "$1") || { cat "$tmp/err" >&2; exit 1; }
  echo "$(sed -n 's/^lua: ran in \([0-9.]*\) ms$/\1/p' "$tmp/err") $whole"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
column() { awk -v c="$1" '{ print $c }' "$2" | median; }
ratio() { echo "$1 $2" | awk '{ printf "%.2f", $1 / $2 }'; }

echo "evaluator ${evaluator:-flat (the default)}; medians of $runs interleaved runs, in ms"
printf '%-14s %9s %9s %6s  %9s %9s %6s' program jass lua ratio "jass proc" "lua proc" ratio
[ -n "$base" ] && printf '  %9s %6s %9s %6s' base ratio "base proc" ratio
printf '\n'
for lua in "$bench"/*.lua; do
  program=$(basename "$lua" .lua)
  [ -f "$bench/$program.j" ] || continue
  : >"$tmp/j"; : >"$tmp/l"; : >"$tmp/b"
  jass_run "$jhost" "$bench/$program.j" >/dev/null
  cp "$tmp/out" "$tmp/jass_answer"
  lua_run "$lua" >/dev/null
  if ! cmp -s "$tmp/out" "$tmp/jass_answer"; then
    echo "bench_vs_lua: $program: JASS and Lua disagree: $(cat "$tmp/jass_answer") / $(cat "$tmp/out")" >&2
    exit 1
  fi
  i=0
  while [ "$i" -lt "$runs" ]; do
    jass_run "$jhost" "$bench/$program.j" >>"$tmp/j"
    lua_run "$lua" >>"$tmp/l"
    [ -n "$base" ] && jass_run "$base" "$bench/$program.j" >>"$tmp/b"
    i=$((i + 1))
  done
  j=$(column 1 "$tmp/j"); jp=$(column 2 "$tmp/j"); l=$(column 1 "$tmp/l"); lp=$(column 2 "$tmp/l")
  printf '%-14s %9s %9s %5sx  %9s %9s %5sx' "$program" "$j" "$l" "$(ratio "$j" "$l")" "$jp" "$lp" "$(ratio "$jp" "$lp")"
  if [ -n "$base" ]; then
    b=$(column 1 "$tmp/b"); bp=$(column 2 "$tmp/b")
    printf '  %9s %5sx %9s %5sx' "$b" "$(ratio "$b" "$l")" "$bp" "$(ratio "$bp" "$lp")"
  fi
  printf '\n'
done

# Loading: the whole process, against Lua's own start, and the load alone
# (jhost's "loaded in": reading, parsing and declaring the two files; "-"
# from a jhost that does not say it).
: >"$tmp/j"; : >"$tmp/l"; : >"$tmp/b"
load() {
  whole=$(process_ms "$1" run "$fixtures/common.j" "$fixtures/Blizzard.j" "$tmp/empty.j" --time \
    ${evaluator:+--evaluator "$evaluator"}) || { cat "$tmp/err" >&2; exit 1; }
  alone=$(sed -n 's/^jhost: loaded in \([0-9.]*\) ms$/\1/p' "$tmp/err")
  echo "$whole ${alone:--}"
}
i=0
while [ "$i" -lt "$runs" ]; do
  load "$jhost" >>"$tmp/j"
  process_ms lua5.4 -e "" >>"$tmp/l"
  [ -n "$base" ] && load "$base" >>"$tmp/b"
  i=$((i + 1))
done
alone_of() { if grep -q -- ' -$' "$1"; then echo -; else column 2 "$1"; fi; }
j=$(column 1 "$tmp/j"); l=$(median <"$tmp/l")
printf 'loading common.j and Blizzard.j, whole process: %s ms, the load alone %s ms (Lua starts in %s ms)' \
  "$j" "$(alone_of "$tmp/j")" "$l"
[ -n "$base" ] && printf '; base %s ms, alone %s ms' "$(column 1 "$tmp/b")" "$(alone_of "$tmp/b")"
printf '\n'
