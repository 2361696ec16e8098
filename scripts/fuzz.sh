#!/bin/sh
# Builds the libFuzzer targets with clang and runs each one briefly
# (FUZZ_SECONDS, default 20) from its seed corpus.
set -eu
cd "$(dirname "$0")/.."
JOBS=$(nproc 2>/dev/null || echo 4)
SECONDS_EACH=${FUZZ_SECONDS:-20}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DGVN_FUZZ=ON -DGVN_SANITIZE=ON -DGVN_TESTS=OFF -DGVN_TOOLS=OFF
cmake --build build-fuzz -j "$JOBS"
found=0
for target in build-fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  found=1
  name=$(basename "$target")
  corpus="build-fuzz/corpus/$name"
  mkdir -p "$corpus"
  seeds="tests/fuzz/seeds/${name#fuzz_}"
  if [ -d "$seeds" ]; then cp -r "$seeds"/. "$corpus"/; fi
  echo "== $name (${SECONDS_EACH}s)"
  "$target" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "$corpus" \
    > "build-fuzz/$name.log" 2>&1 || { tail -50 "build-fuzz/$name.log"; exit 1; }
  grep -E "^stat::number_of_executed_units" "build-fuzz/$name.log" || true
done
[ "$found" -eq 1 ] || echo "no fuzz targets yet"
