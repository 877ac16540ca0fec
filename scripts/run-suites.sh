#!/usr/bin/env bash
# Runs the unit tests of a build one test suite per process, JOBS at a time, and fails if any
# suite fails. Under a sanitizer a process start costs more than most tests, so this takes a
# fraction of the time of one process per test (ctest's way) and still keeps suites apart.
# Suites whose cases must each have a process of their own are run that way (PER_CASE below).
# Usage: scripts/run-suites.sh BUILD_DIR [JOBS] [PROGRAM[:REGEX]...]
#   PROGRAM: test programs to run (test_* names), all of the build's by default; with :REGEX only
#   its suites whose names match the extended regular expression.
set -euo pipefail
build="$(cd "${1:?usage: run-suites.sh BUILD_DIR [JOBS] [PROGRAM...]}" && pwd)"
jobs="${2:-$(nproc)}"
shift $(($# >= 2 ? 2 : 1))
# The framework fixture starts and stops the physics thread of a process; each case starts it
# again in a process of its own, as the program does once.
PER_CASE="GameFrameworkTest"

programs=("$@")
if [ ${#programs[@]} -eq 0 ]; then
  for f in "$build"/tests/test_*; do
    [ -f "$f" ] && [ -x "$f" ] && programs+=("$(basename "$f")")
  done
fi
# A build configured without them (KIVO_UNIT_TESTS=OFF) has none to run.
if [ ${#programs[@]} -eq 0 ]; then
  echo "run-suites: no unit test programs in $build"
  exit 0
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
list="$work/runs"
: >"$list"
for spec in "${programs[@]}"; do
  p="${spec%%:*}"
  pattern="."
  [ "$spec" = "$p" ] || pattern="${spec#*:}"
  suite=""
  while IFS= read -r line; do
    # Typed and value-parameterised names carry their parameter as a comment.
    line="${line%%  #*}"
    case "$line" in
      "  "*)
        [ -n "$suite" ] || continue
        name="${line#  }"
        [[ " $PER_CASE " == *" ${suite##*/} "* ]] && printf '%s %s.%s\n' "$p" "$suite" "$name" >>"$list"
        ;;
      *.)
        suite="${line%.}"
        if ! grep -qE "$pattern" <<<"$suite"; then
          suite=""
          continue
        fi
        [[ " $PER_CASE " == *" ${suite##*/} "* ]] || printf '%s %s.*\n' "$p" "$suite" >>"$list"
        ;;
    esac
  done < <("$build/tests/$p" --gtest_list_tests)
done

# Each run writes its output to a file of its own; only failed runs are shown.
run_one() {
  local build="$1" work="$2" program="$3" filter="$4"
  local log
  log="$work/$(printf '%s_%s' "$program" "$filter" | tr -c 'A-Za-z0-9_.\n-' '_').log"
  if (cd "$build" && KIVO_SHADER_CACHE="$build/shader-cache" timeout 900 \
        "$build/tests/$program" --gtest_filter="$filter" --gtest_brief=1) >"$log" 2>&1; then
    rm -f "$log"
  else
    echo "run-suites: FAILED $program --gtest_filter=$filter" >"$log.failed"
    cat "$log" >>"$log.failed"
    rm -f "$log"
  fi
}
export -f run_one
count=$(wc -l <"$list")
xargs -r -P "$jobs" -L 1 bash -c 'run_one "$0" "$1" "$2" "$3"' "$build" "$work" <"$list" || true
failed=0
for f in "$work"/*.failed; do
  [ -e "$f" ] || continue
  failed=$((failed + 1))
  cat "$f" >&2
done
if [ $failed -ne 0 ]; then
  echo "run-suites: $failed of $count runs failed" >&2
  exit 1
fi
echo "run-suites: $count runs passed"
