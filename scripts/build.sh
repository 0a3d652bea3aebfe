#!/usr/bin/env bash
# Builds SleeveFind. Usage: scripts/build.sh [build-dir] [extra cmake args...]
# The ready program folder is <build-dir>/dist.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
source scripts/compiler-cache.sh
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@" >/dev/null
cmake --build "$dir" -j"$(nproc)"
