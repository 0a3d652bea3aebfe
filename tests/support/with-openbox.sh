#!/usr/bin/env bash
# Runs a program under the openbox window manager on the display in
# $DISPLAY (one of its own: run it through own-display.sh), for tests of
# what a window manager changes: placement, frame sizes, focus.
# Usage: own-display.sh with-openbox.sh program [args...]
set -u
for arg in "$@"; do
  [ "$arg" = --gtest_list_tests ] && exec "$@"
done
command -v openbox >/dev/null || { echo "with-openbox: openbox is not installed (scripts/install-deps.sh)" >&2; exit 1; }

dir=$(mktemp -d "${TMPDIR:-/tmp}/with-openbox.XXXXXX")
# openbox runs its --startup command once it manages the screen.
openbox --sm-disable --startup "touch $dir/ready" >"$dir/log" 2>&1 &
wm=$!
end_wm() {
  kill "$wm" 2>/dev/null
  wait "$wm" 2>/dev/null
  rm -rf "$dir"
}
trap end_wm EXIT
for ((i = 0; i < 400; i++)); do
  [ -e "$dir/ready" ] && break
  kill -0 "$wm" 2>/dev/null || break
  sleep 0.025
done
if [ ! -e "$dir/ready" ]; then
  echo "with-openbox: openbox did not start: $(cat "$dir/log")" >&2
  exit 1
fi
"$@"
