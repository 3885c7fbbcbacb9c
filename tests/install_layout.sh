#!/usr/bin/env bash
# An installed copy must find its resources in ../share/corvane and keep its data in the user's
# data folder, never in the build tree; started plainly it serves its control panel on loopback,
# opens it in the browser, trusts the certificates it ships, and ends by itself once idle.
#   install_layout.sh BUILD_DIR       installs the build tree into a temporary prefix first
#   install_layout.sh --prefix DIR    a copy already installed there (DIR/bin/corvane)
set -euo pipefail

fail() {
  echo "install_layout: $*" >&2
  exit 1
}

scratch=$(mktemp -d)
panel_pid=""
cleanup() {
  if [ -n "$panel_pid" ]; then
    kill "$panel_pid" 2>/dev/null || :
    wait "$panel_pid" 2>/dev/null || :
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

if [ "${1:-}" = --prefix ]; then
  [ $# -eq 2 ] || fail "usage: $0 BUILD_DIR | --prefix DIR"
  prefix=$(realpath "$2")
else
  [ $# -eq 1 ] || fail "usage: $0 BUILD_DIR | --prefix DIR"
  prefix=$scratch/prefix
  cmake --install "$1" --prefix "$prefix" >/dev/null
fi
command -v curl >/dev/null || fail "curl is missing: run scripts/install-deps.sh"

exe=$prefix/bin/corvane
share=$prefix/share/corvane
test -x "$exe" || fail "no executable $exe"
for f in product.json templates/control_panel.html templates/index.html static/panel.js \
  letsencrypt-gen-y.pem; do
  test -f "$share/$f" || fail "no $share/$f"
done
test ! -e "$prefix/bin/corvane-source-tree" || fail "an installed copy carries the source marker"
version=$(sed -nE 's/.*"version": *"([^"]*)".*/\1/p' "$share/product.json")
[ -n "$version" ] || fail "product.json names no version"

# Everything the copy could write or start stays in here: the home, the temp and runtime folders
# (its combined certificate file goes to one of them or to the data folder), and a stand-in for
# xdg-open that notes what it was asked to open. XDG_CONFIG_HOME goes too: the panel removes a
# login item it finds there.
mkdir -p "$scratch/home" "$scratch/elsewhere" "$scratch/tmp" "$scratch/run" "$scratch/bin"
chmod 0700 "$scratch/run"
cat >"$scratch/bin/xdg-open" <<EOF
#!/bin/sh
printf '%s\n' "\$1" >>"$scratch/opened"
EOF
chmod +x "$scratch/bin/xdg-open"
run=(env -u CORVANE_DATA_DIR -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u PORT -u CORVANE_SERVER_URL
  -u SSL_CERT_FILE -u SSL_CERT_DIR HOME="$scratch/home" TMPDIR="$scratch/tmp"
  XDG_RUNTIME_DIR="$scratch/run" PATH="$scratch/bin:$PATH")
cd "$scratch/elsewhere"

# The plain start names its data folder; it must be the user's, made on first start. The panel
# ends itself when idle; the test makes that wait short.
out=$("${run[@]}" CORVANE_PANEL_IDLE_SECONDS=1 timeout 60 "$exe" 2>&1)
data="$scratch/home/.local/share/Corvane"
test -d "$data" || fail "no data folder $data: $out"
grep -qF "(data: $data)" <<<"$out" || fail "wrong data folder: $out"
test -z "$(ls -A "$scratch/elsewhere")" || fail "wrote into the working folder"
echo "installed copy ran with data in $data"

# Open at login (on by default): an autostart entry in the user's config folder that starts this
# very executable.
entry="$scratch/home/.config/autostart/app.corvane.desktop.autostart.desktop"
test -f "$entry" || fail "no autostart entry $entry"
exec_line=$(sed -n 's/^Exec=//p' "$entry")
real_exe=$(realpath "$exe")
[ "$exec_line" = "\"$real_exe\"" ] || fail "the autostart entry starts $exec_line, not $real_exe"
test -x "$real_exe" || fail "the autostart entry's program $real_exe cannot run"
echo "autostart entry starts $real_exe"

# Started again, it serves its pages until it has been idle this long.
idle=5
log=$scratch/panel.log
url=""
# The first start's port file goes: by now another test's panel may hold that port, and a start
# that finds a panel there leaves it be and ends. What the first start opened goes too.
rm -f "$data/.panel_port" "$scratch/opened"
# Another panel may take the port between the copy's choice and its bind: then it says so and
# ends, and a new start picks again.
serving=""
for attempt in 1 2 3; do
  "${run[@]}" CORVANE_PANEL_IDLE_SECONDS=$idle "$exe" >"$log" 2>&1 &
  panel_pid=$!
  for _ in $(seq 1 300); do
    url=$(sed -nE 's|.* control panel at (http://127\.0\.0\.1:[0-9]+) \(data: .*|\1|p' "$log")
    if [ -n "$url" ] && curl -sf --noproxy '*' --max-time 2 -o /dev/null "$url/api/ping"; then
      serving=1
      break
    fi
    kill -0 "$panel_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -z "$serving" ] || break
  kill "$panel_pid" 2>/dev/null || :
  wait "$panel_pid" || :
  panel_pid=""
  if ! grep -q "could not listen" "$log" || [ "$attempt" -eq 3 ]; then
    fail "the panel did not start serving: $(cat "$log")"
  fi
done
port=${url##*:}
[ "$(cat "$data/.panel_port")" = "$port" ] || fail ".panel_port does not name port $port"

# fetch PATH FILE [curl options...]: the status and the content type, the body into FILE. The
# Host header is the panel's own address unless $host says otherwise.
fetch() {
  local path=$1 file=$2
  shift 2
  curl -sS --noproxy '*' --max-time 10 -H "Host: ${host:-127.0.0.1:$port}" -o "$file" \
    -w '%{http_code} %{content_type}' "$@" "$url$path"
}
expect() {
  local got
  got=$(fetch "$@") || fail "GET $1 failed"
  case $got in
  200\ *) ;;
  *) fail "GET $1 answered $got: $(head -c 300 "$2")" ;;
  esac
  echo "${got#200 }"
}

pages=$scratch/pages
mkdir -p "$pages"
type=$(expect / "$pages/panel.html")
[[ $type == text/html* ]] || fail "/ is $type, not HTML"
grep -qF "<title>Corvane: control panel</title>" "$pages/panel.html" || fail "/ is not the control panel"
grep -qF "version $version" "$pages/panel.html" || fail "/ does not show version $version"
grep -qE '<meta name="app-token" content="[A-Za-z0-9_-]{43}">' "$pages/panel.html" ||
  fail "/ carries no session token"
type=$(expect /history "$pages/history.html")
[[ $type == text/html* ]] || fail "/history is $type, not HTML"
for page in "$pages"/*.html; do
  if grep -n '{{' "$page"; then fail "$(basename "$page") has unfilled template variables"; fi
done

# Every file the pages name, the modules those scripts import, and every file of the installed
# static folder come back whole; the chart library may come from the system's libjs-chart.js.
mapfile -t todo < <(grep -ohE '(src|href)="/static/[^"]+"' "$pages"/*.html |
  sed -E 's|.*"/static/([^"]+)"|\1|' | sort -u)
[ ${#todo[@]} -ge 3 ] || fail "the pages name only ${#todo[@]} static files"
mapfile -t -O ${#todo[@]} todo < <(cd "$share/static" && ls)
declare -A served=()
while [ ${#todo[@]} -gt 0 ]; do
  name=${todo[0]}
  todo=("${todo[@]:1}")
  [ -z "${served[$name]:-}" ] || continue
  served[$name]=1
  type=$(expect "/static/$name" "$pages/$name")
  case $name in
  *.js) [[ $type == text/javascript* ]] || fail "/static/$name is $type" ;;
  *.css) [[ $type == text/css* ]] || fail "/static/$name is $type" ;;
  esac
  source=$share/static/$name
  [ -f "$source" ] || [ "$name" != chart.min.js ] || source=/usr/share/javascript/chart.js/chart.min.js
  cmp -s "$source" "$pages/$name" || fail "/static/$name differs from $source"
  if [[ $name == *.js ]] && [[ $name != chart.min.js ]]; then
    mapfile -t -O ${#todo[@]} todo < <(grep -ohE "(from|import) +['\"]\./[^'\"]+['\"]" \
      "$pages/$name" | sed -E "s|.*['\"]\./([^'\"]+)['\"]|\1|")
  fi
done
echo "panel at $url served /, /history and ${#served[@]} static files"

# Only its own address is answered, and a change needs the page's token.
got=$(host=example.com fetch / /dev/null) || fail "GET / with a foreign host failed"
[ "${got%% *}" = 403 ] || fail "a foreign Host header was answered $got"
got=$(fetch /api/quit /dev/null -X POST) || fail "POST /api/quit failed"
[ "${got%% *}" = 403 ] || fail "a POST without the token was answered $got"
kill -0 "$panel_pid" 2>/dev/null || fail "the panel ended on a refused request"

expect /api/hello "$pages/hello.json" >/dev/null
grep -qF "\"app\":\"Corvane\"" "$pages/hello.json" || fail "hello: $(cat "$pages/hello.json")"
grep -qF "\"version\":\"$version\"" "$pages/hello.json" || fail "hello: $(cat "$pages/hello.json")"

# The trust store: the system's roots and the shipped Gen Y roots combined in one file.
expect /api/diag/https "$pages/https.json" >/dev/null
grep -qF '"gen_y_roots":true' "$pages/https.json" ||
  fail "the Gen Y roots were not found: $(cat "$pages/https.json")"
ca=$(sed -nE 's/.*"ca_file":"([^"]+)".*/\1/p' "$pages/https.json")
if [[ $ca != "$scratch/"* ]] || [ ! -f "$ca" ]; then
  fail "no combined certificate file: $(cat "$pages/https.json")"
fi
if grep -vxF -f "$ca" "$share/letsencrypt-gen-y.pem" >/dev/null; then
  fail "$ca lacks the Gen Y roots"
fi
echo "trust store $ca holds the Gen Y roots"

# Plainly started, it asked the desktop to open its own address.
for _ in $(seq 1 100); do
  grep -qxF "$url" "$scratch/opened" 2>/dev/null && break
  sleep 0.1
done
grep -qxF "$url" "$scratch/opened" || fail "the browser was not asked to open $url"

# Left alone, it ends by itself and cleanly.
for _ in $(seq 1 $((idle * 30))); do
  kill -0 "$panel_pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$panel_pid" 2>/dev/null; then
  fail "the panel was still running $((idle * 3)) s after its last request"
fi
rc=0
wait "$panel_pid" || rc=$?
panel_pid=""
[ $rc -eq 0 ] || fail "the idle panel ended with status $rc: $(cat "$log")"
test -z "$(ls -A "$scratch/elsewhere")" || fail "wrote into the working folder"
echo "idle panel ended by itself"
