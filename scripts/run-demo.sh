#!/usr/bin/env bash
# Starts the searcher on the bundled demo cover site.
set -euo pipefail
cd "$(dirname "$0")/.."
dist=build/dist
if [ ! -x "$dist/SleeveFind" ]; then
  echo "The searcher is not built yet: so far the build makes the settings store,"
  echo "the platform layer, the plug-in contract and the message box (see README)."
  echo "The demo cover site and the searcher window arrive with the next pieces."
  exit 0
fi
exec "$dist/SleeveFind"
