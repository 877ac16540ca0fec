#!/usr/bin/env bash
# Runs every libFuzzer target of a build (each tests/fuzz/fuzz_<kind> executable) for a few
# seconds over its seed corpus <seeds>/<kind>. The seeds come from the format writers: every
# fuzz_seeds* program in the same folder is run with the seed folder as its argument. Builds
# without fuzz targets (the default, or gcc) are left alone.
# With SECONDS 0 each target only runs its seeds once. Inputs kept under tests/fuzz/found
# (<kind>-*.bin) join their target's seeds, so a mended fault stays mended.
# Usage: scripts/fuzz-smoke.sh BUILD_DIR [SECONDS]
set -euo pipefail
build="${1:?usage: fuzz-smoke.sh BUILD_DIR [SECONDS]}"
seconds="${2:-${KIVO_FUZZ_SECONDS:-5}}"
dir="$build/tests/fuzz"

[ -d "$dir" ] || exit 0
targets=()
seeders=()
for f in "$dir"/fuzz_*; do
  [ -f "$f" ] && [ -x "$f" ] || continue
  case "$(basename "$f")" in
    fuzz_seeds*) seeders+=("$f") ;;
    *) targets+=("$f") ;;
  esac
done
[ ${#targets[@]} -gt 0 ] || exit 0

found="$(cd "$(dirname "$0")/.." && pwd)/tests/fuzz/found"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# A failing input is kept beside the build for the fault to be reproduced.
artifacts="$build/fuzz-artifacts"
mkdir -p "$artifacts"
mkdir -p "$work/seeds"
for s in "${seeders[@]}"; do "$s" "$work/seeds"; done
# Each target runs on its own; KIVO_FUZZ_JOBS of them at once (one by default).
run_target() {
  local path="$1" seconds="$2" work="$3" found="$4" artifacts="$5"
  local t kind limit f
  t="$(basename "$path")"
  kind="${t#fuzz_}"
  mkdir -p "$work/corpus-$kind" "$work/seeds/$kind"
  for f in "$found/$kind"-*.bin; do
    [ -f "$f" ] && cp "$f" "$work/seeds/$kind/found-$(basename "$f")"
  done
  if [ "$seconds" = 0 ]; then
    limit=(-runs=0)
    echo "fuzz-smoke: $t over its seeds"
  else
    limit=(-max_total_time="$seconds")
    echo "fuzz-smoke: $t for ${seconds}s"
  fi
  "$path" "${limit[@]}" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$artifacts/$t-" \
    "$work/corpus-$kind" "$work/seeds/$kind" >"$work/$t.log" 2>&1 || {
    tail -n 60 "$work/$t.log"
    echo "fuzz-smoke: $t failed; the input is in $artifacts"
    return 1
  }
  grep -E "^stat::number_of_executed_units" "$work/$t.log" | sed "s/^/fuzz-smoke: $t /" || true
  grep -E "^#[0-9]+[[:space:]]+DONE" "$work/$t.log" | tail -n 1 | sed "s/^/fuzz-smoke: $t /" || true
}
export -f run_target
# A target's lines come out together (xargs runs each in a shell of its own, whose output is
# gathered before it is printed).
printf '%s\n' "${targets[@]}" | xargs -P "${KIVO_FUZZ_JOBS:-1}" -I{} bash -c \
  'out=$(run_target "$0" "$1" "$2" "$3" "$4" 2>&1); rc=$?; printf "%s\n" "$out"; exit $((rc ? 255 : 0))' \
  {} "$seconds" "$work" "$found" "$artifacts"
