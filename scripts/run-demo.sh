#!/usr/bin/env bash
# Runs the searcher on the bundled demo cover site (a local copy of what the
# Platterbox plug-in expects of its website, on 127.0.0.1).
# Without a display it shows the same search and download through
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

# A private copy of the program folder, so the demo leaves no settings behind.
cp -a "$dist" "$work/program"
cli=$work/program/sleevefind-cli
mkdir -p "$work/covers"

echo "Demo cover site running at $url"
echo
echo "\$ sleevefind-cli plugins"
"$cli" plugins
echo
echo "\$ sleevefind-cli search --category XBox starfall"
"$cli" search --category XBox starfall
echo
echo "\$ sleevefind-cli download --category XBox --site Platterbox --index 0 --part Front --to covers starfall"
saved=$("$cli" download --category XBox --site Platterbox --index 0 --part Front --to "$work/covers" starfall)
echo "$saved"
file "$saved" 2>/dev/null || ls -l "$saved"
echo
echo "No display was found, so the search and download above ran through sleevefind-cli, over"
echo "the same plug-in, settings and fetch as the searcher window (build/dist/SleeveFind)."
