#!/usr/bin/env bash
# Builds everything and runs every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
build="${KIVO_BUILD_DIR:-$root/build}"
jobs="$(nproc)"
# A sanitizer's pass (scripts/sanitize.sh) runs fewer tests at once than it compiles, as each
# holds more memory, and preloads into them what its reports need.
run_jobs="${KIVO_TEST_JOBS:-$jobs}"
preload="${KIVO_TEST_PRELOAD:-}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${KIVO_BUILD_TYPE:-RelWithDebInfo}" "$@" >/dev/null
cmake --build "$build" -j"$jobs"
if [ -x "$root/scripts/fuzz-smoke.sh" ]; then
  bash "$root/scripts/fuzz-smoke.sh" "$build"
fi
# A test that hangs fails on its own instead of holding the run to its end. A failed test is not
# run again: the headless runs step their frames with the game's clocks and wait for the work
# beside the game, so one that still depends on the machine's pace is a fault to mend.
status=0
# The unit tests (named Suite.Test) run one process a suite, the way their framework runs them;
# a process of their own for every test would spend more on starting than on testing. The
# program runs and the other checks (no dot in their names) go through ctest.
LD_PRELOAD="$preload" bash "$root/scripts/run-suites.sh" "$build" "$run_jobs" || status=$?
LD_PRELOAD="$preload" ctest --test-dir "$build" --output-on-failure -j"$run_jobs" --timeout 1500 -E '[.]' || status=$?
# Where the time went: ctest keeps each test's last time in its cost data.
costs="$build/Testing/Temporary/CTestCostData.txt"
if [ -f "$costs" ]; then
  echo "test: the ten slowest tests (seconds)"
  # head closes the pipe after ten lines; sort's broken pipe is not the suite's result.
  awk '/^---/ { exit } NF == 3 { printf "%9.1f  %s\n", $3, $1 }' "$costs" | sort -rn | head -10 || true
fi
exit $status
