#!/usr/bin/env bash
# Builds the program and the tests under a sanitizer in their own build directory, runs every
# test and a headless run of 600 frames, and fails on any report.
#   address: clang, AddressSanitizer + UndefinedBehaviorSanitizer (no recovery), leak checks,
#            the memory pools' free blocks poisoned (a use after free inside a pool is a report),
#            and the fuzz targets for a short run each        -> build-asan/
#   thread:  gcc, ThreadSanitizer with its shared runtime     -> build-tsan/
# Usage: scripts/sanitize.sh address|thread [JOBS]
# With KIVO_SANITIZE_SCOPE=ci a pass is shaped for CI: the address pass builds everything and
# runs every test the way scripts/test.sh does (the unit tests one process a suite, each fuzz
# target over its seeds and tests/fuzz/found once, the program runs), with line tables only and
# lighter optimisation; the thread pass builds and runs the threaded tests: the file layer, the
# sound engine and driver, the save thread and the background think.
# With KIVO_SANITIZE_SCOPE=units the address pass builds and runs the unit tests (one process a
# suite) and each fuzz target over its seeds, without the program and its runs: the two-core CI
# runs those in its plain build.
# With KIVO_TEST_ISOLATION=1 the ci address pass then runs scripts/test-isolation.sh over its
# build: every test program once in a shuffled order, and every unit test in a process of its own.
# With KIVO_SANITIZE_TARGET=<test program> only that program is built and run (its tests
# filtered by KIVO_SANITIZE_TESTS, a gtest filter), without the fuzz and headless runs; e.g.
#   KIVO_SANITIZE_TARGET=test_ks_gfx KIVO_SANITIZE_TESTS='RendererTest.*:ScreenTest.*' \
#     scripts/sanitize.sh thread 4      (the graphics passes prepared on the job workers)
#   KIVO_SANITIZE_TARGET=test_ks_efx_lyt_font KIVO_SANITIZE_TESTS='AssetTest.*:TextModuleGlyphsTest.*' \
#     scripts/sanitize.sh thread 4      (the glyph rendering queue on two processors)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
kind="${1:?usage: sanitize.sh address|thread [JOBS]}"
preload=""
jobs="${2:-$(nproc)}"
# A sanitized game test holds up to 3 GB (its pools, the text caches and the shadow memory), so
# as many run at once as the memory holds, or the kernel kills them without a report.
mem_gb=$(awk '/^MemAvailable:/ {print int($2 / 1048576)}' /proc/meminfo 2>/dev/null || echo 0)
if [ "${mem_gb:-0}" -gt 0 ]; then
  fit=$((mem_gb / 3))
  [ "$fit" -ge 1 ] || fit=1
  [ "$jobs" -le "$fit" ] || run_jobs=$fit
fi
run_jobs="${run_jobs:-$jobs}"
bash "$root/scripts/setup.sh"
# Every report goes to a file of its own as well as failing its process: a test that filters
# the program's output, or drops its status, cannot hide one.
reports="$(mktemp -d)"
save=""
trap 'rm -rf "$reports" ${save:+"$save"}' EXIT
report_reports() {
  local found=0 f
  for f in "$reports"/report.*; do
    [ -e "$f" ] || continue
    # A process that stops with nothing to say can leave an empty file, and one that switches
    # fibers a file with only ASan's warning about them: neither is a report.
    grep -qv "ASan doesn't fully support makecontext/swapcontext" "$f" || continue
    found=1
    echo "sanitize: report in $(basename "$f"):" >&2
    cat "$f" >&2
  done
  return $found
}

# The CI scope builds with line tables only and lighter optimisation: reports still name their
# lines, and the build takes a good part less time.
reldebug="-O2 -g -DNDEBUG"
coverage=ON
if [ "${KIVO_SANITIZE_SCOPE:-}" = ci ] || [ "${KIVO_SANITIZE_SCOPE:-}" = units ]; then
  # Its fuzz targets only replay their seeds: no library needs the fuzzers' coverage.
  coverage=OFF
  case "$kind" in
    address) reldebug="-O1 -gline-tables-only -DNDEBUG" ;;
    thread) reldebug="-O1 -g1 -DNDEBUG" ;;
  esac
fi
case "$kind" in
  address)
    build="${KIVO_BUILD_DIR:-$root/build-asan}"
    CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_FLAGS_RELWITHDEBINFO="$reldebug" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$reldebug" \
      -DKIVO_SANITIZE=address,undefined -DKIVO_FUZZ=ON -DKIVO_BUILD_BENCH=OFF -DKIVO_POOL_POISON="${KIVO_POOL_POISON:-ON}" -DKIVO_FUZZ_COVERAGE=$coverage \
      -DCMAKE_C_FLAGS=-fno-sanitize-recover=all -DCMAKE_CXX_FLAGS=-fno-sanitize-recover=all >/dev/null
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:log_path=$reports/report${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$reports/report${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
    # The software GL driver is unloaded at the display's end, and the blocks its statics held
    # would then count as leaks of the program: loaded from the start, it stays.
    driver=/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so
    [ -f "$driver" ] && preload="$driver"
    ;;
  thread)
    # gcc's shared runtime lets the program keep its own global operator new and delete (they
    # take the place of the runtime's), so the race check covers the allocator the game runs on.
    build="${KIVO_BUILD_DIR:-$root/build-tsan}"
    CC=gcc CXX=g++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_FLAGS_RELWITHDEBINFO="$reldebug" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$reldebug" \
      -DKIVO_SANITIZE=thread -DKIVO_BUILD_BENCH=OFF >/dev/null
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/scripts/tsan.supp:log_path=$reports/report${TSAN_OPTIONS:+:$TSAN_OPTIONS}"
    ;;
  *)
    echo "usage: sanitize.sh address|thread [JOBS]" >&2
    exit 2
    ;;
esac

status=0
if [ -n "${KIVO_SANITIZE_TARGET:-}" ]; then
  cmake --build "$build" -j"$jobs" --target "$KIVO_SANITIZE_TARGET"
  LD_PRELOAD="$preload" "$build/tests/$KIVO_SANITIZE_TARGET" --gtest_filter="${KIVO_SANITIZE_TESTS:-*}" || status=1
  report_reports || status=1
  [ $status -eq 0 ] || { echo "sanitize: $kind pass of $KIVO_SANITIZE_TARGET failed" >&2; exit 1; }
  echo "sanitize: $kind pass of $KIVO_SANITIZE_TARGET clean"
  exit 0
fi

if [ "${KIVO_SANITIZE_SCOPE:-}" = units ]; then
  [ "$kind" = address ] || { echo "sanitize: the units scope is the address pass's" >&2; exit 2; }
  cmake --build "$build" -j"$jobs" --target kivo_unit_tests
  KIVO_FUZZ_JOBS="$run_jobs" bash "$root/scripts/fuzz-smoke.sh" "$build" 0 || status=1
  LD_PRELOAD="$preload" bash "$root/scripts/run-suites.sh" "$build" "$run_jobs" || status=1
  report_reports || status=1
  [ $status -eq 0 ] || { echo "sanitize: $kind pass of the unit tests failed" >&2; exit 1; }
  echo "sanitize: $kind pass of the unit tests and the fuzz seeds clean"
  exit 0
fi

if [ "${KIVO_SANITIZE_SCOPE:-}" = ci ]; then
  if [ "$kind" = address ]; then
    # The game's own code is a small share of a program run (the software rasteriser, which is
    # not instrumented, draws its frames), so the runs cost little more here than in a plain
    # build, and one build checks them all.
    KIVO_BUILD_DIR="$build" KIVO_BUILD_TYPE=RelWithDebInfo KIVO_TEST_JOBS="$run_jobs" \
      KIVO_TEST_PRELOAD="$preload" KIVO_FUZZ_SECONDS=0 bash "$root/scripts/test.sh" || status=1
    if [ "${KIVO_TEST_ISOLATION:-0}" = 1 ]; then
      LD_PRELOAD="$preload" bash "$root/scripts/test-isolation.sh" "$build" "$run_jobs" || status=1
    fi
    report_reports || status=1
    [ $status -eq 0 ] || { echo "sanitize: $kind pass of the CI scope failed" >&2; exit 1; }
  else
    # Each threaded program and the suites of it that run threads ('.': all of them).
    threaded="test_kivo_platform:. test_ov_io:. test_sonk:. test_koru:. test_ks_thread:.
      test_kivo_framework:Sound|Thread|Movie test_kivo:Background|GameFramework test_kivo_battle:AiControl|Think"
    programs=""
    for t in $threaded; do programs="$programs ${t%%:*}"; done
    # shellcheck disable=SC2086
    cmake --build "$build" -j"$jobs" --target $programs
    # shellcheck disable=SC2086
    bash "$root/scripts/run-suites.sh" "$build" "$run_jobs" $threaded || status=1
    report_reports || status=1
    [ $status -eq 0 ] || { echo "sanitize: $kind pass of the CI scope failed" >&2; exit 1; }
  fi
  echo "sanitize: $kind pass of the CI scope clean"
  exit 0
fi

cmake --build "$build" -j"$jobs"
if [ "$kind" = address ]; then
  bash "$root/scripts/fuzz-smoke.sh" "$build" "${KIVO_FUZZ_SECONDS:-5}" || status=1
fi
# A failing test does not skip the headless run: both are reported.
LD_PRELOAD="$preload" ctest --test-dir "$build" --output-on-failure -j"$run_jobs" || status=1

# The sample content the suite built (kivo_e2e_content).
data="$build/kivo-e2e-data"
save="$(mktemp -d)"
echo "sanitize: kivo --frames 600 under the $kind sanitizer"
LD_PRELOAD="$preload" "$build/src/kivo" --frames 600 --data "$data" --save "$save" || status=1
report_reports || status=1
if [ $status -ne 0 ]; then
  echo "sanitize: $kind pass failed" >&2
  exit 1
fi
echo "sanitize: $kind pass clean"
