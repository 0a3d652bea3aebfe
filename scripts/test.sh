#!/usr/bin/env bash
# Builds and runs every test: the unit tests, the GUI tests under Xvfb, the
# unit tests of the window-free code again under ThreadSanitizer, the whole
# suite again built with AddressSanitizer and UBSan, and a short run of each
# fuzz target.
# Usage: scripts/test.sh [--no-sanitize | --quick]
#   --quick: the normal build with its unit and GUI tests only, for everyday work.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

sanitize=1
quick=0
case "${1:-}" in
  --no-sanitize) sanitize=0 ;;
  --quick) sanitize=0; quick=1 ;;
esac

# Tests that show windows start an X server each (tests/support/own-display.sh)
# and so need no shared display and no lock on one: they run side by side, and
# CTest runs twice as many tests as there are cores, since many of them wait
# on timers, servers and windows rather than compute.
jobs=$(( $(nproc) * 2 ))

status=0
start=$SECONDS
# Each step says when it began, so a slow step is easy to find.
step() { echo "== $* (at $((SECONDS - start)) s)"; }
run_suite() {
  local dir=$1
  shift
  step "tests in $dir"
  (cd "$dir" && ctest --output-on-failure -j"$jobs" --timeout 300 "$@") || status=1
}

step "build"
scripts/build.sh build || exit 1
if [ $quick -eq 1 ]; then
  run_suite build -L 'unit|gui'
  if [ $status -eq 0 ]; then echo "QUICK TESTS PASSED"; else echo "SOME TESTS FAILED"; fi
  exit $status
fi
run_suite build

# Every shipped catalogue must translate every text of the sources.
step "translations"
po/check-translations.sh || status=1

if [ $sanitize -eq 1 ]; then
  # Only the window-free libraries and their unit tests; tests labelled
  # no_tsan are left out (see tests/tsan.supp for why).
  step "ThreadSanitizer build"
  scripts/build.sh build-tsan -DSLEEVEFIND_TSAN=ON || exit 1
  export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/tsan.supp"
  run_suite build-tsan -L unit -LE no_tsan
fi

if [ $sanitize -eq 1 ]; then
  # Benchmarks measure the normal build; the sanitizer build skips them.
  # The demo site's pictures are copied from build/, not drawn again.
  step "AddressSanitizer build"
  scripts/build.sh build-asan -DSLEEVEFIND_SANITIZE=ON -DSLEEVEFIND_BENCH=OFF \
    -DSLEEVEFIND_DEMO_DATA_FROM="$root/build" || exit 1
  # intercept_tls_get_addr=0: GCC 12's runtime can take a block of dynamic
  # TLS for an old glibc header and crash the leak checker's tracer at exit
  # ("Tracer caught signal 11") after a test has passed.
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_odr_violation=0:intercept_tls_get_addr=0
  export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  # The packaging tests run scripts, not the built code: the normal pass has them.
  run_suite build-asan -LE packaging
fi

# The fuzz targets must keep building; a short run of each.
if [ $sanitize -eq 1 ]; then
  step "fuzz targets (short runs)"
  scripts/fuzz.sh 5 || status=1
fi

step "done"
if [ $status -eq 0 ]; then echo "ALL TEST SUITES PASSED"; else echo "SOME TESTS FAILED"; fi
exit $status
