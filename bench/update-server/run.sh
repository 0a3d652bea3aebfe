#!/usr/bin/env bash
# The reference update server under wrk: "check" answers per second on
# persistent connections against the same with every connection closed after
# its answer, in the same run, and the login rate.
# Usage: bench/update-server/run.sh [build-dir] [seconds per run]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
secs=${2:-10}
server_bin=$build/tools/sleevefind-update-server
[ -x "$server_bin" ] || { echo "build $server_bin first" >&2; exit 1; }
command -v wrk >/dev/null || { echo "wrk is missing (scripts/install-deps.sh)" >&2; exit 1; }
command -v curl >/dev/null

work=$(mktemp -d)
server=
cleanup() { [ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

mkdir "$work/release"
head -c 200000 /dev/urandom >"$work/release/SleeveFind"
head -c 50000 /dev/urandom >"$work/release/Platterbox.so"
cat >"$work/release/manifest.txt" <<'MANIFEST'
[SleeveFind]
version = 2.3.5
note 2.3.5 = Faster searches
[Platterbox.so]
version = 1.0.8
MANIFEST
"$server_bin" --port 0 --quiet --release "$work/release" --database "$work/accounts.db" >"$work/out" &
server=$!
for _ in $(seq 100); do grep -q Listening "$work/out" 2>/dev/null && break; sleep 0.05; done
base=$(sed -n 's/^Listening on //p' "$work/out")
[ -n "$base" ] || { echo "the server did not start" >&2; exit 1; }

[ "$(curl -s "$base?action=createlogin&username=bench&password=pw&password%20again=pw&friendlyname=B&email=b@example.org&need%20credits=0&site%20layout=0")" = 1 ]
digest=$(printf pw | md5sum | cut -d' ' -f1)

# Requests per second and mean latency of one wrk run: "rate latency".
measure() {
  wrk "$@" -d"${secs}s" >"$work/wrk" || { cat "$work/wrk" >&2; exit 1; }
  if grep -q "Non-2xx" "$work/wrk"; then cat "$work/wrk" >&2; echo "the server answered with errors" >&2; exit 1; fi
  awk '/Requests\/sec/ { rate = $2 }
       /^ +Latency/ { v = $2; if (v ~ /us$/) l = v / 1000; else if (v ~ /ms$/) l = v + 0; else if (v ~ /s$/) l = v * 1000; }
       END { printf "%.0f %.2f\n", rate, l }' "$work/wrk"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

check="$base?action=check&program=sleevefind"
echo "== action=check, wrk -t2 -c32, ${secs}s each"
read -r keep keep_lat < <(measure -t2 -c32 "$check")
read -r close close_lat < <(measure -t2 -c32 -H "Connection: close" "$check")
echo "persistent connections    ${keep}/s   mean latency ${keep_lat} ms"
echo "connection closed         ${close}/s   mean latency ${close_lat} ms"
echo "ratio persistent / closed $(ratio "$keep" "$close")  (goal >= 1)"

echo "== action=trylogin with the right password, wrk -t2 -c4, ${secs}s"
read -r login login_lat < <(measure -t2 -c4 "$base?action=trylogin&username=bench&password=$digest")
echo "logins                    ${login}/s   mean latency ${login_lat} ms"

echo "== refused logins: existing against unknown account name"
"$build/bench/update-server/login_timing"
