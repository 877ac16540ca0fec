#!/usr/bin/env bash
# Runs each libFuzzer target of a build for a few seconds over a seed corpus made by the format
# writers. Builds without fuzz targets (the default, or gcc) are left alone.
# Usage: scripts/fuzz-smoke.sh BUILD_DIR [SECONDS]
set -euo pipefail
build="${1:?usage: fuzz-smoke.sh BUILD_DIR [SECONDS]}"
seconds="${2:-${KIVO_FUZZ_SECONDS:-5}}"
dir="$build/tests/fuzz"
targets=(fuzz_arc fuzz_cmp fuzz_zip fuzz_picture)

[ -x "$dir/fuzz_seeds" ] || exit 0
for t in "${targets[@]}"; do [ -x "$dir/$t" ] || exit 0; done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$dir/fuzz_seeds" "$work/seeds"
for t in "${targets[@]}"; do
  kind="${t#fuzz_}"
  mkdir -p "$work/corpus-$kind"
  echo "fuzz-smoke: $t for ${seconds}s"
  "$dir/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    "$work/corpus-$kind" "$work/seeds/$kind" >"$work/$t.log" 2>&1 || {
    tail -n 60 "$work/$t.log"
    echo "fuzz-smoke: $t failed"
    exit 1
  }
  grep -E "^stat::number_of_executed_units" "$work/$t.log" | sed "s/^/fuzz-smoke: $t /" || true
done
