#!/bin/sh
# The open-ended fuzz campaign: builds the libFuzzer targets with clang and
# searches each one from its seeds with a random seed for SECONDS (first
# argument or FUZZ_SECONDS, default 300), a few targets at a time. A second
# argument keeps only the targets whose name holds it (for example "jass_"
# or "mpq"). Each target's corpus grows in build-fuzz/corpus/<name> from run
# to run; inputs that break a target are listed at the end and kept in
# build-fuzz/fuzz-findings/ as <name>-crash-..., <name>-leak-... and so on:
# fix what they show and add them to tests/fuzz/seeds/<name>/, where the test
# suite replays them. The targets that run scripts (jass_run, jass_diff)
# search in a child process that is started again past a time-out: a script
# within the runtime's limits may outlast it in this build (a loop to its
# pass limit on the tree evaluator, in each of eight calls, in each
# evaluator), so their time-outs are listed as slow inputs for a look, not
# as failures.
#   sh scripts/fuzz.sh [SECONDS] [FILTER]
set -eu
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-${FUZZ_SECONDS:-300}}
FILTER=${2:-}
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 4)}
export JOBS
PARALLEL=${FUZZ_PARALLEL:-$(( JOBS > 1 ? JOBS / 2 : 1 ))}
case $SECONDS_EACH in '' | *[!0-9]*) echo "usage: sh scripts/fuzz.sh [SECONDS] [FILTER]" >&2; exit 2 ;; esac

sh scripts/fuzz-build.sh
findings=build-fuzz/fuzz-findings
stamp=build-fuzz/.campaign-start
touch "$stamp"

runs_scripts() {
  case $1 in jass_run | jass_diff) return 0 ;; *) return 1 ;; esac
}

run_one() {
  target=$1
  name=${target#build-fuzz/fuzz_}
  corpus=build-fuzz/corpus/$name
  mkdir -p "$corpus"
  # Seeds are read from the source tree and never written there. A script
  # may spend its whole work limit in each of its calls, which takes seconds
  # in this build: only an input past the time-out is a finding.
  fork=""
  if runs_scripts "$name"; then fork="-fork=1 -ignore_timeouts=1"; fi
  # shellcheck disable=SC2086
  if "$target" $fork -max_total_time="$SECONDS_EACH" -timeout=30 -report_slow_units=30 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$findings/$name-" "$corpus" "tests/fuzz/seeds/$name" > "build-fuzz/fuzz_$name.log" 2>&1; then
    # (A forked search prints no final stats: its last status line counts.)
    runs=$(grep -E '^stat::number_of_executed_units' "build-fuzz/fuzz_$name.log" | sed 's/.*: *//')
    [ -n "$runs" ] || runs=$(grep -E '^#[0-9]+:' "build-fuzz/fuzz_$name.log" | tail -n 1 | sed 's/^#\([0-9]*\):.*/\1/')
    echo "== $name: $runs runs, clean"
  else
    echo "== $name FAILED (log: build-fuzz/fuzz_$name.log)"
    grep -E '^(==[0-9]+==ERROR|SUMMARY|artifact_prefix|Test unit written)' "build-fuzz/fuzz_$name.log" | head -10
    return 1
  fi
}

status=0
set --
for target in build-fuzz/fuzz_*; do
  [ -f "$target" ] && [ -x "$target" ] || continue
  case ${target#build-fuzz/fuzz_} in *"$FILTER"*) ;; *) continue ;; esac
  run_one "$target" &
  set -- "$@" $!
  if [ $# -ge "$PARALLEL" ]; then
    wait "$1" || status=1
    shift
  fi
done
for pid in "$@"; do wait "$pid" || status=1; done

# A finding is named after its target and the SHA-1 of its bytes; one that
# is already a seed (a past finding not fixed yet) is said so.
# A script target's time-out or slow unit is a slow input, not a failure.
slow="" found=""
for file in $(find "$findings" -type f -newer "$stamp" | sort); do
  base=${file##*/}
  name=${base%%-*}
  case $base in *-timeout-* | *-slow-unit-*) if runs_scripts "$name"; then slow="$slow $file"; continue; fi ;; esac
  found="$found $file"
done
if [ -n "$slow" ]; then
  echo "Slow inputs (the search went on; a release build of the target tells a hang from a script at its limits):"
  for file in $slow; do echo "  $file"; done
fi
if [ -n "$found" ]; then
  echo "Findings (replay one with: build-fuzz/fuzz_<name> FILE):"
  for file in $found; do
    base=${file##*/}
    name=${base%%-*}
    sum=$(sha1sum < "$file" | cut -c1-40)
    known=""
    for seed in tests/fuzz/seeds/"$name"/*; do
      [ -f "$seed" ] && [ "$(sha1sum < "$seed" | cut -c1-40)" = "$sum" ] && known=" (already in the seeds as $seed)"
    done
    echo "  $file$known"
  done
  status=1
fi
exit $status
