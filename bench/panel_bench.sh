#!/usr/bin/env bash
# The control panel under load, on loopback: time from exec to the first answered /api/hello,
# resident memory after start, /api/status requests per second and p99 latency with wrk on two
# threads, and resident memory once at least 10,000 requests were served.
# Usage: bash bench/panel_bench.sh [path/to/corvane]   (default: build/corvane, the release build)
set -euo pipefail
cd "$(dirname "$0")/.."
binary=${1:-build/corvane}
[ -x "$binary" ] || { echo "No executable at $binary: build the release preset first." >&2; exit 1; }
if ! command -v wrk >/dev/null; then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq wrk </dev/null
fi

data=$(mktemp -d)
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
url="http://127.0.0.1:$port"
rss() { awk '/^VmRSS/ {print $2 " kB"}' "/proc/$1/status"; }

start=$(date +%s%N)
CORVANE_DATA_DIR="$data" PORT="$port" "$binary" >"$data/panel.out" 2>&1 &
panel=$!
trap 'kill $panel 2>/dev/null || true; rm -rf "$data"' EXIT
until curl -s -o /dev/null "$url/api/hello"; do sleep 0.001; done
ready=$(date +%s%N)
echo "exec to first /api/hello: $(( (ready - start) / 1000000 )) ms"
echo "resident memory after start: $(rss $panel)"

wrk -t2 -c8 -d10s --latency "$url/api/status" | tee "$data/wrk.txt"
requests=$(awk '/requests in/ {print $1}' "$data/wrk.txt")
echo "requests/s: $(awk '/Requests\/sec/ {print $2}' "$data/wrk.txt")"
echo "p99 latency: $(awk '$1 == "99%" {print $2}' "$data/wrk.txt")"
echo "resident memory after $requests requests: $(rss $panel)"
