#!/bin/sh
# Builds the libFuzzer targets with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer into build-fuzz/ (for scripts/test.sh and
# scripts/fuzz.sh).
set -eu
cd "$(dirname "$0")/.."
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 4)}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DGVN_FUZZ=ON -DGVN_SANITIZE=ON -DGVN_TESTS=OFF -DGVN_TOOLS=OFF
cmake --build build-fuzz -j "$JOBS"
