#!/usr/bin/env bash
# Runs the searcher on the bundled demo cover site, which stands in on
# 127.0.0.1 for every source the plug-ins read: the Platterbox website,
# MusicBrainz with the Cover Art Archive, Wikipedia, libretro's thumbnails,
# iTunes and Deezer.
# Without a display it shows the same searches and a download through
# sleevefind-cli, which uses the same settings, plug-ins and fetch.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
dist=$root/build/dist

if [ -x "$dist/SleeveFind" ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec tools/demo-site/run-demo.sh "$root/build"
fi

site=$root/build/tools/demo-site/demo-site
[ -x "$site" ] && [ -x "$dist/sleevefind-cli" ] || { echo "Build first: bash scripts/build.sh" >&2; exit 1; }

work=$(mktemp -d)
log=$work/site.log
"$site" --port 0 >"$log" 2>&1 &
site_pid=$!
trap 'kill $site_pid 2>/dev/null; wait $site_pid 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do
  grep -q '^listening on ' "$log" && break
  sleep 0.05
done
url=$(sed -n 's/^listening on //p' "$log")
[ -n "$url" ] || { echo "The demo site did not start:" >&2; cat "$log" >&2; exit 1; }
export PLATTERBOX_BASE_URL=$url
export MUSICBRAINZ_API_URL=${url}ws/2/
export COVERARTARCHIVE_URL=${url}caa/
export WIKIPEDIA_API_URL=${url}w/api.php
export LIBRETRO_THUMBNAILS_URL=${url}libretro/
export ITUNES_SEARCH_URL=${url}itunes/search
export DEEZER_API_URL=${url}deezer/
# The plug-ins' cache in the private folder, not the user's.
export XDG_CACHE_HOME=$work/cache

# A private copy of the program folder, so the demo leaves no settings behind.
cp -a "$dist" "$work/program"
cli=$work/program/sleevefind-cli
mkdir -p "$work/covers"

echo "Demo cover site running at $url (Platterbox, MusicBrainz, Cover Art Archive, Wikipedia, libretro, iTunes, Deezer)"
echo
echo "\$ sleevefind-cli plugins"
"$cli" plugins
echo
echo "\$ sleevefind-cli search --category XBox --long --sort size --reverse starfall"
"$cli" search --category XBox --long --sort size --reverse starfall
echo
echo "\$ sleevefind-cli search --category Audio starfall"
"$cli" search --category Audio starfall
echo
echo "\$ sleevefind-cli download --category XBox --site Platterbox --index 0 --part Front --to covers starfall"
saved=$("$cli" download --category XBox --site Platterbox --index 0 --part Front --to "$work/covers" starfall)
echo "$saved"
file "$saved" 2>/dev/null || ls -l "$saved"
echo
echo "\$ sleevefind-cli download --category Audio --site MusicBrainz --index 0 --part CD2 --to covers quorvex dawn"
saved=$("$cli" download --category Audio --site MusicBrainz --index 0 --part CD2 --to "$work/covers" quorvex dawn)
echo "$saved"
file "$saved" 2>/dev/null || ls -l "$saved"
echo
echo "No display was found, so the searches and downloads above ran through sleevefind-cli, over"
echo "the same plug-ins, settings and fetch as the searcher window (build/dist/SleeveFind)."
