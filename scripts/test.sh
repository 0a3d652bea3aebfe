#!/usr/bin/env bash
# Builds and runs every test: the unit tests, the GUI tests under Xvfb, then
# the whole suite again built with AddressSanitizer and UBSan.
# Usage: scripts/test.sh [--no-sanitize]
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

sanitize=1
[ "${1:-}" = "--no-sanitize" ] && sanitize=0

# Everything runs in one X server, started here so each test needs none.
xrun() { xvfb-run -a -s '-screen 0 1600x1200x24' "$@"; }

status=0
run_suite() {
  local dir=$1
  echo "== tests in $dir"
  (cd "$dir" && xrun ctest --output-on-failure -j2 --timeout 300) || status=1
}

scripts/build.sh build || exit 1
run_suite build

# Every shipped catalogue must translate every text of the sources.
echo "== translations"
po/check-translations.sh || status=1

if [ $sanitize -eq 1 ]; then
  scripts/build.sh build-asan -DSLEEVEFIND_SANITIZE=ON || exit 1
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_odr_violation=0
  export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  run_suite build-asan
fi

# The fuzz targets must keep building; a short run of each.
if [ $sanitize -eq 1 ]; then
  echo "== fuzz targets (short runs)"
  scripts/fuzz.sh 20 || status=1
fi

if [ $status -eq 0 ]; then echo "ALL TEST SUITES PASSED"; else echo "SOME TESTS FAILED"; fi
exit $status
