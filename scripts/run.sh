#!/usr/bin/env bash
# Builds the program and runs it with the arguments given (headless unless --window).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
build="${KIVO_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${KIVO_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
# The content beside the executable (Data/) is built from content/ whenever its sources change.
cmake --build "$build" --target kivo kivo_data -j"$(nproc)"
exec "$build/src/kivo" "$@"
