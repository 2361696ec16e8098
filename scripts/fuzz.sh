#!/bin/sh
# Builds the libFuzzer targets with clang and runs each one briefly
# (FUZZ_SECONDS, default 20) from its seed corpus, a few at a time.
set -eu
cd "$(dirname "$0")/.."
JOBS=$(nproc 2>/dev/null || echo 4)
SECONDS_EACH=${FUZZ_SECONDS:-20}
PARALLEL=${FUZZ_PARALLEL:-$(( JOBS > 1 ? JOBS / 2 : 1 ))}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DGVN_FUZZ=ON -DGVN_SANITIZE=ON -DGVN_TESTS=OFF -DGVN_TOOLS=OFF
cmake --build build-fuzz -j "$JOBS"

run_one() {
  target=$1
  name=$(basename "$target")
  corpus="build-fuzz/corpus/$name"
  mkdir -p "$corpus"
  seeds="tests/fuzz/seeds/${name#fuzz_}"
  if [ -d "$seeds" ]; then cp -r "$seeds"/. "$corpus"/; fi
  if "$target" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "$corpus" \
      > "build-fuzz/$name.log" 2>&1; then
    echo "== $name: $(grep -E '^stat::number_of_executed_units' "build-fuzz/$name.log" | sed 's/.*: *//') runs, clean"
  else
    echo "== $name FAILED"
    tail -60 "build-fuzz/$name.log"
    return 1
  fi
}

targets=$(ls build-fuzz/fuzz_* 2>/dev/null | grep -v '\.log$' || true)
[ -n "$targets" ] || { echo "no fuzz targets yet"; exit 0; }
status=0
set --
for target in $targets; do
  [ -x "$target" ] || continue
  run_one "$target" &
  set -- "$@" $!
  if [ $# -ge "$PARALLEL" ]; then
    wait "$1" || status=1
    shift
  fi
done
for pid in "$@"; do wait "$pid" || status=1; done
exit $status
