#!/usr/bin/env bash
# Time from start to the main window on screen: the searcher in a scratch
# program folder with 20 plug-ins (copies of one small plug-in) and the
# translation catalogues, its main window alone (the same controls, none of
# the program's own start-up work), a frame with one label (the first text
# shown loads a font) and a bare wxWidgets frame, started in turn on one Xvfb
# display. Prints each run, the medians and their ratios.
# Usage: bench/startup/run.sh [build-dir] [runs]   (defaults: build, 7)
# SEARCHER=path times another SleeveFind binary (an older build) in its place.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build}")
runs=${2:-7}
watch=$build/bench/startup/startup_watch
bare=$build/bench/startup/bench_bare_frame
window=$build/bench/startup/bench_main_window_only
label=$build/bench/startup/bench_one_label
plugin=$build/bench/startup/bench_startup_plugin.so
searcher=${SEARCHER:-$build/dist/SleeveFind}
for f in "$watch" "$bare" "$window" "$label" "$plugin" "$searcher"; do
  [ -e "$f" ] || { echo "build $f first" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb=
cleanup() { [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

program=$work/program
mkdir -p "$program/Plugins" "$work/home"
cp "$searcher" "$program/SleeveFind"
cp -r "$build/dist/languages" "$build/dist/images" "$program/"
for i in $(seq -w 1 20); do cp "$plugin" "$program/Plugins/Bench$i.so"; done
# Not a first run, nothing offered, no update check; the splash as it comes.
printf '[Options]\nAutoUpdate=0\nAskedToTranslate=1\n' >"$program/SleeveFind.ini"
# NO_SPLASH=1: the same start with the splash turned off.
if [ -n "${NO_SPLASH:-}" ]; then printf 'ShowSplash=0\n' >>"$program/SleeveFind.ini"; fi

display=:$((90 + RANDOM % 400))
Xvfb "$display" -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.05; done

echo "== start to main window, $runs runs each, in turn (searcher, main window alone, one label, bare frame)"
echo "   catalogues: $(ls "$program/languages" | tr '\n' ' '), plug-ins: $(ls "$program/Plugins" | wc -l)"
echo "   machine load before: $(cut -d' ' -f1-3 /proc/loadavg)"
DISPLAY=$display HOME=$work/home LANG=C.UTF-8 NO_AT_BRIDGE=1 \
  "$watch" "$runs" "Vesko's Sleeve Finder" "$program/SleeveFind" "Main window only" "$window" "One label" "$label" "Bare frame" "$bare"
echo "   machine load after: $(cut -d' ' -f1-3 /proc/loadavg)"
