#!/usr/bin/env bash
# Builds the program and runs it with the arguments given (headless unless --window).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
build="${KIVO_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${KIVO_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
cmake --build "$build" --target kivo kivo_make_filetable -j"$(nproc)"
# Until the sample-content builder exists, the content beside the executable is a minimal
# set: an empty file table.
data="$build/src/Data"
[ -f "$data/FileTable.bin" ] || "$build/tests/kivo_make_filetable" "$data"
exec "$build/src/kivo" "$@"
