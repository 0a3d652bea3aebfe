#!/usr/bin/env bash
# The reference update server under wrk, all in one run:
# - "check" answers per second on persistent connections against the same
#   with every connection closed after its answer;
# - logins and checks per second through nginx with TLS, configured as
#   tools/update-server/README.md documents, against the server directly;
# - the server's memory under floods of header lines against that of a plain
#   cpp-httplib server (Debian's 0.11.4 without the server's limits).
# Usage: bench/update-server/run.sh [build-dir] [seconds per run]
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
build=${1:-build}
secs=${2:-10}
server_bin=$build/tools/sleevefind-update-server
flood_bin=$build/bench/update-server/header_flood
for b in "$server_bin" "$flood_bin" "$build/bench/update-server/login_timing"; do
  [ -x "$b" ] || { echo "build $b first" >&2; exit 1; }
done
for t in wrk curl openssl nginx; do
  command -v "$t" >/dev/null || [ -x "/usr/sbin/$t" ] || { echo "$t is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir "$work/release"
head -c 200000 /dev/urandom >"$work/release/SleeveFind"
head -c 50000 /dev/urandom >"$work/release/Platterbox.so"
cat >"$work/release/manifest.txt" <<'MANIFEST'
[SleeveFind]
version = 0.0.0
note 0.0.0 = Faster searches
[Platterbox.so]
version = 1.0.8
MANIFEST

# Starts a server that prints "Listening on URL" first; sets $url and $pid.
start() {
  local out=$1
  shift
  "$@" >"$out" 2>/dev/null &
  pid=$!
  pids+=("$pid")
  for _ in $(seq 200); do grep -q Listening "$out" 2>/dev/null && break; sleep 0.05; done
  url=$(sed -n 's/^Listening on //p' "$out")
  [ -n "$url" ] || { echo "$* did not start" >&2; exit 1; }
}
port_of() { sed -E 's|.*:([0-9]+)/.*|\1|' <<<"$1"; }
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }

start "$work/out" "$server_bin" --port 0 --quiet --release "$work/release" --database "$work/accounts.db" \
  --trusted-proxy 127.0.0.2
server_pid=$pid
base=$url
[ "$(curl -s "$base?action=createlogin&username=bench&password=pw&password%20again=pw&friendlyname=B&email=b@example.org&need%20credits=0&site%20layout=0")" = 1 ]
digest=$(printf pw | md5sum | cut -d' ' -f1)

# nginx with the README's configuration, the bench's certificate, ports and files.
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -subj /CN=127.0.0.1 \
  -addext subjectAltName=IP:127.0.0.1 -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
tls_port=$(free_port)
site=$(sed -n '/^```nginx$/,/^```$/p' tools/update-server/README.md | sed '1d;$d' |
  sed -e "s|listen 443 ssl;|listen 127.0.0.1:$tls_port ssl;|" \
      -e "s|server 127.0.0.1:8780;|server 127.0.0.1:$(port_of "$base");|" \
      -e "s|/etc/ssl/certs/updates.example.org.pem|$work/cert.pem|" \
      -e "s|/etc/ssl/private/updates.example.org.key|$work/key.pem|" \
      -e "s|/var/log/nginx/updates.log|off|" -e "s|access_log off updates;|access_log off;|")
{
  [ "$(id -u)" = 0 ] && echo "user root;"
  echo "daemon off; pid $work/nginx.pid; error_log $work/error.log; worker_processes 1;"
  echo "events { worker_connections 1024; }"
  echo "http {"
  for t in client_body proxy fastcgi uwsgi scgi; do echo "${t}_temp_path $work/$t;"; done
  echo "$site"
  echo "}"
} >"$work/nginx.conf"
"$nginx_bin" -p "$work" -c "$work/nginx.conf" -e "$work/error.log" &
pids+=("$!")
tls="https://127.0.0.1:$tls_port/update.php"
for _ in $(seq 200); do curl -sk "$tls?action=check&program=sleevefind" >/dev/null 2>&1 && break; sleep 0.05; done
[ "$(curl -s --cacert "$work/cert.pem" "$tls?action=trylogin&username=bench&password=$digest")" = 1 ] ||
  { cat "$work/error.log" >&2; echo "nginx does not pass requests on" >&2; exit 1; }

# Requests per second and mean latency of one wrk run: "rate latency".
measure() {
  wrk "$@" -d"${secs}s" >"$work/wrk" || { cat "$work/wrk" >&2; exit 1; }
  if grep -q "Non-2xx" "$work/wrk"; then cat "$work/wrk" >&2; echo "the server answered with errors" >&2; exit 1; fi
  # With the login script, only accepted logins count.
  awk '/Requests\/sec/ { rate = $2 }
       / requests in / { total = $1 }
       /^refused / { refused = $2 }
       /^ +Latency/ { v = $2; if (v ~ /us$/) l = v / 1000; else if (v ~ /ms$/) l = v + 0; else if (v ~ /s$/) l = v * 1000; }
       END { if (total > 0) rate = rate * (total - refused) / total; printf "%.1f %.2f\n", rate, l }' "$work/wrk"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

check="?action=check&program=sleevefind"
echo "== action=check, wrk -t2 -c32, ${secs}s each"
read -r keep keep_lat < <(measure -t2 -c32 "$base$check")
read -r close close_lat < <(measure -t2 -c32 -H "Connection: close" "$base$check")
read -r proxied proxied_lat < <(measure -t2 -c32 "$tls$check")
echo "direct, persistent        ${keep}/s   mean latency ${keep_lat} ms"
echo "direct, connection closed ${close}/s   mean latency ${close_lat} ms"
echo "through nginx (TLS)       ${proxied}/s   mean latency ${proxied_lat} ms"
echo "ratio persistent / closed $(ratio "$keep" "$close")  (goal >= 1)"
echo "ratio nginx / direct      $(ratio "$proxied" "$keep")"

# Two at once, one per core: more only wait for a core, and five logins in
# flight for one name are refused ("too many at once") without hashing; those,
# like any answer but "1", are not counted (accepted.lua).
login="?action=trylogin&username=bench&password=$digest"
lua="$root/bench/update-server/accepted.lua"
echo "== action=trylogin with the right password, wrk -t2 -c2, ${secs}s each, accepted logins only"
read -r login_direct login_direct_lat < <(measure -t2 -c2 --timeout 20s -s "$lua" "$base$login")
read -r login_proxied login_proxied_lat < <(measure -t2 -c2 --timeout 20s -s "$lua" "$tls$login")
[ "$(curl -s "$base$login")" = 1 ] || { echo "the logins were refused" >&2; exit 1; }
echo "direct                    ${login_direct}/s   mean latency ${login_direct_lat} ms"
echo "through nginx (TLS)       ${login_proxied}/s   mean latency ${login_proxied_lat} ms"
echo "ratio nginx / direct      $(ratio "$login_proxied" "$login_direct")"

echo "== header floods: 4 rounds of 8 connections, 4 MiB of header lines each"
start "$work/peer" "$flood_bin" peer
peer_pid=$pid
peer_port=$(port_of "$url")
curl -s "$url" >/dev/null
s0=$(rss_kib "$server_pid"); p0=$(rss_kib "$peer_pid")
"$flood_bin" flood "$(port_of "$base")" 8 4 4
"$flood_bin" flood "$peer_port" 8 4 4
s1=$(rss_kib "$server_pid"); p1=$(rss_kib "$peer_pid")
[ "$(curl -s "$base$check" | head -c 10)" = "SleeveFind" ] || { echo "the server stopped answering" >&2; exit 1; }
echo "update server             RSS ${s0} KiB -> ${s1} KiB (+$((s1 - s0)) KiB)"
echo "plain cpp-httplib peer    RSS ${p0} KiB -> ${p1} KiB (+$((p1 - p0)) KiB)"
echo "growth peer / server      $(ratio "$((p1 - p0))" "$((s1 - s0 > 0 ? s1 - s0 : 1))")"

echo "== refused logins: existing against unknown account name"
"$build/bench/update-server/login_timing"
