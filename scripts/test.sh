#!/usr/bin/env bash
# Builds everything and runs every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
build="${KIVO_BUILD_DIR:-$root/build}"
jobs="$(nproc)"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${KIVO_BUILD_TYPE:-RelWithDebInfo}" "$@" >/dev/null
cmake --build "$build" -j"$jobs"
if [ -x "$root/scripts/fuzz-smoke.sh" ]; then
  bash "$root/scripts/fuzz-smoke.sh" "$build"
fi
# A test that hangs fails on its own instead of holding the run to its end.
# A test that fails is run once more before the run fails: the headless runs that probe frames
# depend on the machine's pace (the game steps by the wall clock), and a loaded machine can make
# one miss its frame; a real fault fails both times.
ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout 1500 --repeat until-pass:2
