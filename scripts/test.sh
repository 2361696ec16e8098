#!/bin/sh
# Sets up a Debian 12 machine, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, runs every test, then, in a clang build,
# replays each fuzz target's seeds and past findings and runs a short search
# with a fixed seed and a fixed number of runs: the result depends on the
# code alone. The open-ended search is scripts/fuzz.sh. JOBS sets how many
# build jobs and tests run at once (default: one a processor).
set -eu
cd "$(dirname "$0")/.."
sh scripts/setup-debian.sh
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 4)}
export JOBS

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGVN_SANITIZE=ON
cmake --build build-asan -j "$JOBS"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build-asan && ctest -j "$JOBS" --output-on-failure)

# The threaded tests once more under ThreadSanitizer.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGVN_TSAN=ON -DGVN_TOOLS=OFF
cmake --build build-tsan -j "$JOBS" --target test_common test_client test_launcher
TSAN_OPTIONS=halt_on_error=1 build-tsan/test_common --gtest_filter='ServerWorker.*:Loopback.*:RecursiveLock.*:MpqClone.*:ExtractAll.*:Install.AnArchiveIsNotClosedWhileItIsRead:Install.ReadsRaceMountsAndMapChanges'
TSAN_OPTIONS=halt_on_error=1 build-tsan/test_launcher --gtest_filter='MapSiteWorker.*:MapSiteDownload.*:MapSiteOnline.*'
TSAN_OPTIONS=halt_on_error=1 build-tsan/test_client --gtest_filter='SoundThreads.*'

sh scripts/fuzz-build.sh
(cd build-fuzz && ctest -j "$JOBS" --output-on-failure -L fuzz)
