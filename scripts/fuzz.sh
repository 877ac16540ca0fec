#!/usr/bin/env bash
# The fuzzing pass, run by hand: builds every fuzz target once with the fuzzers' coverage in
# every library (clang, AddressSanitizer and UndefinedBehaviorSanitizer, the memory pools' free
# blocks poisoned) in build-fuzz/, then fuzzes each target for SECONDS (60 by default) from its
# seeds (the fuzz_seeds* writers) and the inputs kept under tests/fuzz/found. A crash, a leak or
# a timeout fails the pass, and its input is kept as tests/fuzz/found/<kind>/<file> to be mended
# and then replayed by every later pass and by CI. The corpus each target grows stays in
# build-fuzz/fuzz-corpus for the next pass. The last lines give each target's executions, their
# rate and its coverage (the README's fuzz table).
# Usage: scripts/fuzz.sh [SECONDS]
#   KIVO_FUZZ_JOBS: targets fuzzed at once (1); KIVO_FUZZ_TARGETS: an extended regular
#   expression the target names must match (all); KIVO_BUILD_JOBS: the build's jobs (nproc).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
build="${KIVO_FUZZ_BUILD_DIR:-$root/build-fuzz}"
found="$root/tests/fuzz/found"
bash "$root/scripts/setup.sh"
flags="-O2 -gline-tables-only -DNDEBUG"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" \
  -DKIVO_SANITIZE=address,undefined -DKIVO_FUZZ=ON -DKIVO_FUZZ_COVERAGE=ON -DKIVO_POOL_POISON=ON \
  -DKIVO_BUILD_BENCH=OFF -DCMAKE_C_FLAGS=-fno-sanitize-recover=all -DCMAKE_CXX_FLAGS=-fno-sanitize-recover=all \
  >/dev/null
cmake --build "$build" -j"${KIVO_BUILD_JOBS:-$(nproc)}" --target kivo_fuzz_targets

dir="$build/tests/fuzz"
targets=()
seeders=()
for f in "$dir"/fuzz_*; do
  [ -f "$f" ] && [ -x "$f" ] || continue
  name="$(basename "$f")"
  case "$name" in
    fuzz_seeds*) seeders+=("$f") ;;
    *) [[ "$name" =~ ${KIVO_FUZZ_TARGETS:-.} ]] && targets+=("$f") ;;
  esac
done
[ ${#targets[@]} -gt 0 ] || { echo "fuzz: no fuzz targets in $dir" >&2; exit 1; }
rm -rf "$build/fuzz-seeds" "$build/fuzz-runs"
mkdir -p "$build/fuzz-seeds" "$build/fuzz-runs" "$build/fuzz-corpus"
for s in "${seeders[@]}"; do "$s" "$build/fuzz-seeds"; done

export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
fuzz_one() {
  local path="$1" seconds="$2" build="$3" found="$4"
  local t kind runs seeds corpus f status
  t="$(basename "$path")"
  kind="${t#fuzz_}"
  runs="$build/fuzz-runs/$kind"
  seeds="$runs/seeds"
  corpus="$build/fuzz-corpus/$kind"
  mkdir -p "$runs/artifacts" "$seeds" "$corpus"
  [ -d "$build/fuzz-seeds/$kind" ] && cp -r "$build/fuzz-seeds/$kind/." "$seeds/"
  for f in "$found/$kind"-*.bin "$found/$kind"/*; do
    [ -f "$f" ] && cp "$f" "$seeds/found-$(basename "$f")"
  done
  status=0
  "$path" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$runs/artifacts/" "$corpus" "$seeds" >"$runs/log" 2>&1 || status=$?
  local rate runs_done cov
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$runs/log" | tail -n 1)
  runs_done=$(sed -n 's/^stat::number_of_executed_units: *//p' "$runs/log" | tail -n 1)
  cov=$(grep -oE '^#[0-9]+[[:space:]]+(DONE|pulse|INITED|NEW|REDUCE).* cov: [0-9]+' "$runs/log" | tail -n 1 |
    sed 's/.* cov: //')
  if [ $status -ne 0 ]; then
    mkdir -p "$found/$kind"
    for f in "$runs/artifacts"/*; do
      [ -f "$f" ] && cp "$f" "$found/$kind/$(basename "$f")" && echo "fuzz: $t: kept $found/$kind/$(basename "$f")"
    done
    grep -E "ERROR|SUMMARY|==[0-9]+==|runtime error|#[0-9]+ 0x" "$runs/log" | head -n 40
    echo "fuzz: $t FAILED (status $status; its log is $runs/log)"
    return 1
  fi
  echo "fuzz: $t ${runs_done:-?} executions, ${rate:-?} exec/s, cov ${cov:-?}"
}
export -f fuzz_one
echo "fuzz: ${#targets[@]} targets, ${seconds} s each, ${KIVO_FUZZ_JOBS:-1} at a time"
status=0
printf '%s\n' "${targets[@]}" | xargs -P "${KIVO_FUZZ_JOBS:-1}" -I{} bash -c \
  'out=$(fuzz_one "$0" "$1" "$2" "$3" 2>&1); rc=$?; printf "%s\n" "$out"; exit $((rc ? 1 : 0))' \
  {} "$seconds" "$build" "$found" || status=1
[ $status -eq 0 ] && echo "fuzz: every target ran ${seconds} s without a crash, a leak or a timeout"
exit $status
