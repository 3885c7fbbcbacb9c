#!/usr/bin/env bash
# How soon the control panel answers after it is started: exec to the first answered /api/hello
# on an empty data folder, polled every half millisecond over a raw socket (a curl per attempt
# would cost more than what it measures), as the median, fastest and slowest of N starts.
# Usage: bash bench/panel_start.sh [path/to/corvane] [N]   (defaults: build/corvane, 20)
set -euo pipefail
cd "$(dirname "$0")/.."
binary=${1:-build/corvane}
runs=${2:-20}
[ -x "$binary" ] || { echo "No executable at $binary: build the release preset first." >&2; exit 1; }
exec python3 - "$binary" "$runs" <<'PY'
import os, shutil, socket, statistics, subprocess, sys, tempfile, time

binary, runs = sys.argv[1], int(sys.argv[2])

def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]

def answered(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=1) as c:
            c.sendall(b"GET /api/hello HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nConnection: close\r\n\r\n"
                      % port)
            return c.recv(16).startswith(b"HTTP/1.1 200")
    except OSError:
        return False

times = []
for _ in range(runs):
    data = tempfile.mkdtemp()
    port = free_port()
    # No display: the panel must not open a browser window while it is measured.
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.update(CORVANE_DATA_DIR=data, PORT=str(port), CORVANE_PANEL_IDLE_SECONDS="10")
    start = time.perf_counter()
    panel = subprocess.Popen([binary], env=env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    while not answered(port):
        if panel.poll() is not None:
            sys.exit("the panel ended before it answered")
        time.sleep(0.0005)
    times.append((time.perf_counter() - start) * 1000)
    panel.terminate()
    panel.wait()
    shutil.rmtree(data, ignore_errors=True)
print("exec to first answered /api/hello: median %.1f ms, fastest %.1f, slowest %.1f (%d starts)"
      % (statistics.median(times), min(times), max(times), runs))
PY
