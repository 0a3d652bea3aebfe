#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each one.
# Usage: scripts/fuzz.sh [seconds per target, default 30] [target name...]
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-30}
shift || true
# The libraries under test are instrumented too, not only the fuzz drivers.
san="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer"
source scripts/compiler-cache.sh
CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" \
  -DSLEEVEFIND_FUZZ=ON -DCMAKE_C_FLAGS="$san" -DCMAKE_CXX_FLAGS="$san" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target fuzzers
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets < <(find build-fuzz/tests/fuzz -maxdepth 2 -type f -executable -name 'fuzz_*' -printf '%f\n' | sort)
fi
[ ${#targets[@]} -eq 0 ] && { echo "no fuzz targets"; exit 0; }
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
for t in "${targets[@]}"; do
  bin=$(find build-fuzz/tests/fuzz -type f -name "$t" | head -1)
  corpus=build-fuzz/corpus/$t
  mkdir -p "$corpus"
  # Optional seed inputs: tests/fuzz/<area>/seeds/<target>/
  seeds=$(find tests/fuzz -type d -path "*/seeds/$t" | head -1)
  echo "== $t for ${secs}s"
  if [ -n "$seeds" ]; then
    "$bin" -max_total_time="$secs" -print_final_stats=1 "$corpus" "$seeds"
  else
    "$bin" -max_total_time="$secs" -print_final_stats=1 "$corpus"
  fi
done
echo "fuzz: ${#targets[@]} targets ran clean"
