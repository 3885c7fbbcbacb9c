#!/usr/bin/env bash
# The control panel under load, on loopback: time from exec to the first answered /api/hello,
# resident memory after start, /api/status requests per second and p99 latency with wrk on two
# threads, and resident memory once at least 10,000 requests were served; then the same load on a
# bare Python server (http.server, threaded, HTTP/1.1, a small JSON reply) in the same run, and
# the ratio of the two.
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
python=""
trap 'kill $panel $python 2>/dev/null || true; rm -rf "$data"' EXIT
until curl -s -o /dev/null "$url/api/hello"; do sleep 0.001; done
ready=$(date +%s%N)
echo "exec to first /api/hello: $(( (ready - start) / 1000000 )) ms"
echo "resident memory after start: $(rss $panel)"

wrk -t2 -c8 -d10s --latency "$url/api/status" | tee "$data/wrk.txt"
requests=$(awk '/requests in/ {print $1}' "$data/wrk.txt")
echo "requests/s: $(awk '/Requests\/sec/ {print $2}' "$data/wrk.txt")"
echo "p99 latency: $(awk '$1 == "99%" {print $2}' "$data/wrk.txt")"
echo "resident memory after $requests requests: $(rss $panel)"

bare_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 - "$bare_port" <<'PY' &
import http.server, sys
class Reply(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # Headers and body go out in two writes: without this each reply waits for the delayed
    # acknowledgement, 40 ms, and the comparison would measure that instead of the server.
    disable_nagle_algorithm = True
    def do_GET(self):
        body = b'{"running": false}'
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args):
        pass
    def handle(self):
        try:
            super().handle()
        except ConnectionError:
            pass  # wrk closes its connections when its time is up
http.server.ThreadingHTTPServer(("127.0.0.1", int(sys.argv[1])), Reply).serve_forever()
PY
python=$!
until curl -s -o /dev/null "http://127.0.0.1:$bare_port/"; do sleep 0.01; done
wrk -t2 -c8 -d10s --latency "http://127.0.0.1:$bare_port/" | tee "$data/wrk-python.txt"
ours=$(awk '/Requests\/sec/ {print $2}' "$data/wrk.txt")
theirs=$(awk '/Requests\/sec/ {print $2}' "$data/wrk-python.txt")
echo "bare Python server requests/s: $theirs"
echo "panel / bare Python: $(awk -v a="$ours" -v b="$theirs" 'BEGIN {printf "%.2f", a / b}')"
