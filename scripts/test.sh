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

# The ThreadSanitizer and fuzz builds are each a small part of the ASan
# build's work, but the fuzz build holds one unit of minutes (flat code
# under clang's sanitizers): both are built beside the ASan build, on a
# share of the jobs, so that no stage waits on a long unit with the other
# cores idle. Their output is shown when they are waited for; a failure
# waits for the others before it ends the run.
SIDE_JOBS=$(((JOBS + 4) / 5))
mkdir -p build-tsan build-fuzz
trap wait EXIT
(cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGVN_TSAN=ON -DGVN_TOOLS=OFF &&
  cmake --build build-tsan -j "$SIDE_JOBS" --target test_common test_client test_launcher) >build-tsan/ci.log 2>&1 &
tsan_build=$!
JOBS=$SIDE_JOBS sh scripts/fuzz-build.sh >build-fuzz/ci.log 2>&1 &
fuzz_build=$!
# waited PID LOG: the build's output, and its status.
waited() {
  status=0
  wait "$1" || status=$?
  cat "$2"
  return "$status"
}

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGVN_SANITIZE=ON
cmake --build build-asan -j "$JOBS"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# known_costs BUILD: a first run in a fresh build starts the longest tests
# first, from the times kept in tests/ctest-costs.txt (ctest's own record
# of them); later runs go by their own.
known_costs() {
  mkdir -p "$1/Testing/Temporary"
  [ -f "$1/Testing/Temporary/CTestCostData.txt" ] || cp tests/ctest-costs.txt "$1/Testing/Temporary/CTestCostData.txt"
}
known_costs build-asan
(cd build-asan && ctest -j "$JOBS" --output-on-failure)

# The threaded tests once more under ThreadSanitizer (the files that hold
# them are listed in tests/CMakeLists.txt).
waited "$tsan_build" build-tsan/ci.log
TSAN_OPTIONS=halt_on_error=1 build-tsan/test_common --gtest_filter='ServerWorker.*:Loopback.*:RecursiveLock.*:MpqClone.*:ExtractAll.*:Install.AnArchiveIsNotClosedWhileItIsRead:Install.ReadsRaceMountsAndMapChanges'
TSAN_OPTIONS=halt_on_error=1 build-tsan/test_launcher --gtest_filter='MapSiteWorker.*:MapSiteDownload.*:MapSiteOnline.*'
TSAN_OPTIONS=halt_on_error=1 build-tsan/test_client --gtest_filter='SoundThreads.*'

waited "$fuzz_build" build-fuzz/ci.log
known_costs build-fuzz
(cd build-fuzz && ctest -j "$JOBS" --output-on-failure -L fuzz)
