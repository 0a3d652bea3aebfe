#!/usr/bin/env bash
# Time from start to the main window on screen: the searcher in a scratch
# program folder with 20 plug-ins (copies of one small plug-in) and the
# translation catalogues, its main window alone (the same controls, none of
# the program's own start-up work), a frame with one label (the first text
# shown loads a font) and a bare wxWidgets frame, started in turn on one Xvfb
# display. Prints each run, the medians, their ratios, and the same for the
# time each takes above the bare frame.
# Usage: bench/startup/run.sh [build-dir] [runs]   (defaults: build, 7)
# SEARCHER=path times another SleeveFind binary (an older build) in its place.
# BEFORE=path also times an older SleeveFind binary, in the same run.
# ALONE=1: every program sets up GTK's window visuals on every start, as one
# that is alone on its display does (a desktop keeps them from the first).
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
before=${BEFORE:-}
for f in "$watch" "$bare" "$window" "$label" "$plugin" "$searcher" ${before:+"$before"}; do
  [ -e "$f" ] || { echo "$f: not found (build it first)" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb=
cleanup() { [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

# Not a first run, nothing offered, no update check; the splash as it comes.
# NO_SPLASH=1: the same start with the splash turned off.
settings='[Options]\nAutoUpdate=0\nAskedToTranslate=1\n'
if [ -n "${NO_SPLASH:-}" ]; then settings+='ShowSplash=0\n'; fi
# program_folder <binary> <folder>
program_folder() {
  mkdir -p "$2/Plugins"
  cp "$1" "$2/SleeveFind"
  cp -r "$build/dist/languages" "$build/dist/images" "$2/"
  for i in $(seq -w 1 20); do cp "$plugin" "$2/Plugins/Bench$i.so"; done
  printf %b "$settings" >"$2/SleeveFind.ini"
}
mkdir -p "$work/home"
program_folder "$searcher" "$work/program"
title="Vesko's Sleeve Finder"
programs=(SleeveFind "$title" "$work/program/SleeveFind")
if [ -n "$before" ]; then
  program_folder "$before" "$work/before"
  programs+=("SleeveFind before" "$title" "$work/before/SleeveFind")
fi
programs+=("Main window only" "Main window only" "$window" "One label" "One label" "$label"
           "Bare frame" "Bare frame" "$bare")

display=:$((90 + RANDOM % 400))
Xvfb "$display" -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.05; done

echo "== start to main window, $runs runs each, in turn (searcher, ${before:+the older searcher, }main window" \
  "alone, one label, bare frame${ALONE:+; every start as if alone on the display})"
echo "   catalogues: $(ls "$work/program/languages" | tr '\n' ' '), plug-ins: $(ls "$work/program/Plugins" | wc -l)"
echo "   machine load before: $(cut -d' ' -f1-3 /proc/loadavg)"
DISPLAY=$display HOME=$work/home LANG=C.UTF-8 NO_AT_BRIDGE=1 \
  "$watch" ${ALONE:+--alone} "$runs" "${programs[@]}"
echo "   machine load after: $(cut -d' ' -f1-3 /proc/loadavg)"
