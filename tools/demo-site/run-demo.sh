#!/usr/bin/env bash
# Starts the demo cover site on 127.0.0.1 and the searcher with every plug-in
# pointed at it (Platterbox, and MusicBrainz, the Cover Art Archive, Wikipedia,
# libretro's thumbnails, iTunes and Deezer, which the site stands in for); the
# site stops when the searcher closes. The plug-ins' cache goes to a temporary
# folder. Without a searcher build (or with --site-only) the site runs until
# Ctrl-C, for sleevefind-cli.
# Usage: tools/demo-site/run-demo.sh [BUILD_DIR] [--port N] [--delay MS] [--site-only]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build
port=0
delay=0
site_only=0
while [ $# -gt 0 ]; do
  case "$1" in
    --port) port=$2; shift 2 ;;
    --delay) delay=$2; shift 2 ;;
    --site-only) site_only=1; shift ;;
    -h|--help) sed -n '2,8p' "$0"; exit 0 ;;
    *) build=$(cd "$1" && pwd); shift ;;
  esac
done

site=$build/tools/demo-site/demo-site
dist=$build/dist
if [ ! -x "$site" ]; then
  echo "The demo site is not built yet: run scripts/build.sh first." >&2
  exit 1
fi

# A private folder for the site's log and the plug-ins' cache, so the demo
# never fills the user's cache with made-up answers.
work=$(mktemp -d)
log=$work/site.log
"$site" --port "$port" --delay "$delay" >"$log" 2>&1 &
site_pid=$!
trap 'kill $site_pid 2>/dev/null; wait $site_pid 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do
  grep -q '^listening on ' "$log" && break
  kill -0 $site_pid 2>/dev/null || { cat "$log" >&2; exit 1; }
  sleep 0.05
done
url=$(sed -n 's/^listening on //p' "$log")
[ -n "$url" ] || { echo "The demo site did not start." >&2; cat "$log" >&2; exit 1; }
export PLATTERBOX_BASE_URL=$url
export MUSICBRAINZ_API_URL=${url}ws/2/
export COVERARTARCHIVE_URL=${url}caa/
export WIKIPEDIA_API_URL=${url}w/api.php
export LIBRETRO_THUMBNAILS_URL=${url}libretro/
export ITUNES_SEARCH_URL=${url}itunes/search
export DEEZER_API_URL=${url}deezer/
export XDG_CACHE_HOME=$work/cache
echo "Demo cover site: $url (also MusicBrainz, Cover Art Archive, Wikipedia, libretro thumbnails, iTunes and Deezer)"

if [ $site_only -eq 0 ] && [ -x "$dist/SleeveFind" ]; then
  # A private copy of the program folder, so the demo leaves no settings in
  # the build. Its settings skip the first-run dialog and the update check
  # (the update server is a placeholder address) and fill in a search.
  cp -a "$dist" "$work/program"
  printf '[Options]\nAutoUpdate=0\nLatestLabelType=XBox\nLatestSearch=starfall\n' >"$work/program/SleeveFind.ini"
  echo "Searcher started: press Search (try also 'starfall' or 'quorvex dawn' in Audio, 'Lantern' in PSX,"
  echo "'tidewater' in PSX2, 'moss' in GameCube, or 'Quiet Mountains' in DVD)."
  "$work/program/SleeveFind" || true
  exit 0
fi
# The cache folder goes with the site; a second terminal's searches get
# one of their own.
vars="PLATTERBOX_BASE_URL=$url MUSICBRAINZ_API_URL=$MUSICBRAINZ_API_URL COVERARTARCHIVE_URL=$COVERARTARCHIVE_URL WIKIPEDIA_API_URL=$WIKIPEDIA_API_URL"
vars+=" LIBRETRO_THUMBNAILS_URL=$LIBRETRO_THUMBNAILS_URL ITUNES_SEARCH_URL=$ITUNES_SEARCH_URL DEEZER_API_URL=$DEEZER_API_URL"
vars+=" XDG_CACHE_HOME=\$(mktemp -d)"
echo "Try, in another terminal:"
echo "  $vars $dist/sleevefind-cli search --category XBox starfall"
echo "  $vars $dist/sleevefind-cli search --category PSX2 tidewater"
echo "  $vars $dist/sleevefind-cli search --category Audio quorvex dawn"
echo "  $vars $dist/sleevefind-cli search --category DVD quiet mountains"
echo "  $vars $dist/sleevefind-cli download --category Audio --site MusicBrainz --index 1 --part CD2 --to /tmp quorvex dawn"
echo "  $vars $dist/sleevefind-cli download --category Audio --site Wikipedia --index 0 --part Front --to /tmp nightglass"
echo "Press Ctrl-C to stop the site."
wait $site_pid
