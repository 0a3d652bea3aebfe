#!/usr/bin/env bash
# Runs a test program on an X server of its own, so that tests which show
# windows, take the focus, simulate clicks or read pixels back can run side
# by side. Usage: own-display.sh program [args...]
set -u
# Listing a GoogleTest program's cases needs no display.
for arg in "$@"; do
  [ "$arg" = --gtest_list_tests ] && exec "$@"
done

dir=$(mktemp -d "${TMPDIR:-/tmp}/own-display.XXXXXX")
# The server picks a free display itself (-displayfd), so servers started at
# the same moment never race for a number; -noreset keeps it up between the
# programs a test starts one after the other.
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/log" &
server=$!
end_server() {
  kill "$server" 2>/dev/null
  wait "$server" 2>/dev/null
  rm -rf "$dir"
}
trap end_server EXIT
for ((i = 0; i < 400; i++)); do
  [ -s "$dir/display" ] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.025
done
number=$(head -n1 "$dir/display" 2>/dev/null)
if [ -z "$number" ]; then
  echo "own-display: Xvfb did not start: $(cat "$dir/log")" >&2
  exit 1
fi
export DISPLAY=:$number
"$@"
