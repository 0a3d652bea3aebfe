#!/usr/bin/env bash
# Throughput, memory and decoding of the two fetches, each as a ratio against
# curl or gzip measured in the same run on the same loopback server and data.
# Usage: bench/net/run.sh [build-dir] [runs]   (build-dir defaults to build)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
runs=${2:-5}
bin=$build/bench/net/net_bench
[ -x "$bin" ] || { echo "build $bin first" >&2; exit 1; }
command -v curl >/dev/null && command -v gzip >/dev/null

work=$(mktemp -d)
server=
cleanup() { [ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

"$bin" make-gz 64 "$work/body.gz"
"$bin" serve "$work/port" "$work/body.gz" &
server=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
base="http://127.0.0.1:$(cat "$work/port")"
big=$((256 * 1024 * 1024))
small=$((16 * 1024 * 1024))

# Best wall time in seconds of a command over $runs runs.
best() {
  local b=
  for _ in $(seq "$runs"); do
    local s e t
    # Every run writes a new file: truncating the last one would be timed too.
    rm -f "$work/out"
    sync
    s=$(date +%s%N)
    "$@" >/dev/null || { echo "failed: $*" >&2; exit 1; }
    e=$(date +%s%N)
    t=$(( e - s ))
    if [ -z "$b" ] || [ "$t" -lt "$b" ]; then b=$t; fi
  done
  awk -v n="$b" 'BEGIN { printf "%.3f", n / 1e9 }'
}
# Peak resident memory (KiB) of a command.
peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "== 256 MiB download to a file (best of $runs)"
t_curl=$(best curl -s -o "$work/out" "$base/plain/$big")
t_host=$(best "$bin" host "$base/plain/$big" "$work/out")
t_upd=$(best "$bin" update "$base/plain/$big" "$work/out")
cmp -s "$work/out" <(curl -s "$base/plain/$big") || { echo "download differs from curl's" >&2; exit 1; }
echo "curl        ${t_curl}s"
echo "HostFetch   ${t_host}s   throughput ratio vs curl $(ratio "$t_curl" "$t_host")  (goal >= 0.8)"
echo "UpdateFetch ${t_upd}s   throughput ratio vs curl $(ratio "$t_curl" "$t_upd")  (goal >= 0.8)"

echo "== peak resident memory, 16 MiB vs 256 MiB body"
for mode in host update; do
  m16=$(peak "$bin" "$mode" "$base/plain/$small" "$work/out")
  m256=$(peak "$bin" "$mode" "$base/plain/$big" "$work/out")
  echo "$mode: ${m16} KiB vs ${m256} KiB, growth $(( (m256 - m16) / 1024 )) MiB  (goal <= 8 MiB)"
done

echo "== decoding a gzip body of 64 MiB (best of $runs)"
t_gzip=$(best sh -c "gzip -dc '$work/body.gz' > '$work/out'")
mv "$work/out" "$work/plain"
t_dec=$(best "$bin" decode "$work/body.gz" "$work/out")
cmp -s "$work/plain" "$work/out" || { echo "decoded data differs from gzip's" >&2; exit 1; }
echo "gzip -dc    ${t_gzip}s"
echo "decoder     ${t_dec}s   speed ratio vs gzip -dc $(ratio "$t_gzip" "$t_dec")  (goal >= 0.5)"
t_hgz=$(best "$bin" host "$base/gz" "$work/out")
cmp -s "$work/plain" "$work/out" || { echo "HostFetch's decoded file differs" >&2; exit 1; }
echo "HostFetch of the gzip body, fetch + decode: ${t_hgz}s  ($(ratio "$t_gzip" "$t_hgz") of gzip -dc alone)"
