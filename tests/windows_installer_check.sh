#!/usr/bin/env bash
# The Windows installer made from a Windows build tree, run under Wine in a prefix of its own: a
# silent install puts the program and its resources in the user's own programs folder, a
# Start-menu shortcut and an uninstall entry in the user's menu and registry; the installed
# program finds its resources and serves its panel; a silent uninstall refuses to run while the
# program does, then takes away all it installed and the Run value the program may have added,
# and keeps the user's data folder and saved passwords unless /DELETEDATA is given.
#   windows_installer_check.sh BUILD_DIR
set -euo pipefail

fail() {
  echo "windows_installer_check: $*" >&2
  exit 1
}

[ $# -eq 1 ] || fail "usage: $0 BUILD_DIR"
tree=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
# Debian installs the 64-bit loader outside PATH.
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || fail "$wine is missing: run scripts/install-deps.sh windows"
for tool in wineserver winepath makensis curl pgrep strings; do
  command -v "$tool" >/dev/null || fail "$tool is missing: run scripts/install-deps.sh windows"
done

scratch=$(mktemp -d)
# A prefix of its own: nothing of another check's or the user's Wine is read or changed. Mono and
# Gecko would be offered for download into a new prefix; nothing here needs them. Wine's menu
# builder would copy the shortcut into this machine's own menus, and a new prefix links its
# folders to those of the home: the home is one of the check's own.
export WINEPREFIX=$scratch/prefix WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export HOME=$scratch/home
unset XDG_CONFIG_HOME XDG_DATA_HOME
mkdir "$HOME"
panel_pid=""
cleanup() {
  if [ -n "$panel_pid" ]; then
    kill "$panel_pid" 2>/dev/null || :
    wait "$panel_pid" 2>/dev/null || :
  fi
  wineserver -k 2>/dev/null || :
  wineserver -w 2>/dev/null || :
  rm -rf "$scratch"
}
trap cleanup EXIT

step() { echo "== $* (${SECONDS}s)"; }

# One server for the whole check, not one per Wine command. It starts in the prefix's folder.
mkdir "$WINEPREFIX"
wineserver -p || fail "wineserver -p could not start a server for $WINEPREFIX"
step "new Wine prefix"
"$wine" wineboot --init >"$scratch/wineboot.log" 2>&1 ||
  fail "wineboot could not make the prefix: $(cat "$scratch/wineboot.log")"
# Debian's Wine makes a Windows 7 prefix; the installer takes Windows 10 or newer only.
"$wine" winecfg -v win10 >/dev/null 2>&1 || fail "winecfg could not make the prefix Windows 10"

step "installer"
version=$(sed -nE 's/^project\([^)]*VERSION ([0-9]+(\.[0-9]+)*).*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || fail "no project(... VERSION x.y.z) in CMakeLists.txt"
[ -f "$tree/corvane.exe" ] || fail "expected a built Windows tree, found no $tree/corvane.exe"
# The tree may be built again while the check runs: one copy of the program is packed and
# compared.
build_dir=$scratch/build
mkdir "$build_dir"
cp "$tree/corvane.exe" "$build_dir/"
installer=$(bash "$root/scripts/package-windows.sh" "$build_dir" "$scratch/out")
[ -f "$installer" ] || fail "package-windows.sh printed $installer, which is not a file"
[ "$(basename "$installer")" = "corvane-setup-$version.exe" ] ||
  fail "expected the installer corvane-setup-$version.exe, found $(basename "$installer")"
echo "made $(basename "$installer"), $(du -k "$installer" | cut -f1) KB"

# win_env NAME: a variable of the prefix's Windows environment.
win_env() { "$wine" cmd /c echo "%$1%" | tr -d '\r'; }
localappdata=$(win_env LOCALAPPDATA)
appdata=$(win_env APPDATA)
[[ $localappdata == [A-Z]:\\* ]] || fail "LOCALAPPDATA is $localappdata, not a Windows path"
[[ $appdata == [A-Z]:\\* ]] || fail "APPDATA is $appdata, not a Windows path"
install_win="$localappdata\\Programs\\Corvane"
install_dir=$(winepath -u "$install_win")
programs_dir=$(dirname "$install_dir")
shortcut=$(winepath -u "$appdata\\Microsoft\\Windows\\Start Menu\\Programs")/Corvane.lnk
data_dir=$(winepath -u "$appdata\\Corvane")
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Corvane'
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
approved_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run'
# Where Wine's Credential Manager keeps a generic credential: a key named for its target.
cred_key='HKCU\Software\Wine\Credential Manager'

# reg_values KEY: "name<TAB>data" lines of the key's values, as reg.exe lists them; fails when
# there is no such key.
reg_values() {
  local out
  out=$("$wine" reg query "$1" 2>/dev/null) || return 1
  tr -d '\r' <<<"$out" | sed -nE 's/^    (.*)    REG_[A-Z_]+    (.*)$/\1\t\2/p'
}
has_key() { "$wine" reg query "$1" >/dev/null 2>&1; }
has_value() { "$wine" reg query "$1" /v "$2" >/dev/null 2>&1; }

# The uninstaller copies itself into the temp folder, starts the copy and ends at once: the copy
# removes everything, so the removal is over when the copy of this prefix has ended.
uninstaller_running() {
  local pid
  # In a bracket a backslash stands for itself: "\~nsu<n>.tmp\".
  for pid in $(pgrep -f '[\]~nsu[^\ ]*[.]tmp[\]' || :); do
    if grep -qzxF "WINEPREFIX=$WINEPREFIX" "/proc/$pid/environ" 2>/dev/null; then return 0; fi
  done
  return 1
}
# uninstall [OPTIONS...]: the silent uninstall as the uninstall entry names it, waited for.
uninstall() {
  local rc=0 deadline=$((SECONDS + 60))
  "$wine" "$install_win\\Uninstall.exe" /S "$@" || rc=$?
  [ $rc -eq 0 ] || fail "Uninstall.exe /S $* ended with status $rc, expected 0"
  while [ -e "$install_dir" ] && [ $SECONDS -lt $deadline ]; do sleep 0.2; done
  [ ! -e "$install_dir" ] ||
    fail "60 s after Uninstall.exe /S $*, expected $install_win gone, found: $(cd "$install_dir" && find . | head -20)"
  while uninstaller_running && [ $SECONDS -lt $deadline ]; do sleep 0.2; done
  if uninstaller_running; then fail "the uninstaller was still running 60 s after it started"; fi
}

# check_installed: the files, the shortcut and the uninstall entry of a fresh install.
check_installed() {
  [ -d "$install_dir" ] || fail "expected the install folder $install_win, found none"
  local expected found
  expected=$({
    echo bin/corvane.exe
    echo Uninstall.exe
    echo share/corvane/product.json
    echo share/corvane/letsencrypt-gen-y.pem
    (cd "$root/templates" && find . -type f ! -name README.md) | sed 's|^\./|share/corvane/templates/|'
    (cd "$root/static" && find . -type f) | sed 's|^\./|share/corvane/static/|'
    echo share/corvane/static/chart.min.js
  } | LC_ALL=C sort)
  found=$(cd "$install_dir" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
  [ "$found" = "$expected" ] || fail "the install folder's files differ (< expected, > found):
$(diff <(echo "$expected") <(echo "$found") | grep '^[<>]')"
  cmp -s "$build_dir/corvane.exe" "$install_dir/bin/corvane.exe" ||
    fail "expected bin/corvane.exe to be the packed copy of $tree/corvane.exe, found another file"
  local f
  while read -r f; do
    cmp -s "$root/${f#share/corvane/}" "$install_dir/$f" ||
      fail "expected $f to be a copy of ${f#share/corvane/}, found another file"
  done < <(grep '^share/corvane/' <<<"$expected" | grep -vxF share/corvane/static/chart.min.js)
  cmp -s /usr/share/javascript/chart.js/chart.min.js "$install_dir/share/corvane/static/chart.min.js" ||
    fail "expected static/chart.min.js to be Debian's libjs-chart.js copy, found another file"

  [ -f "$shortcut" ] || fail "expected the Start-menu shortcut $shortcut, found none"
  local link
  link=$(strings -a "$shortcut")
  grep -qxF "$install_win\\bin\\corvane.exe" <<<"$link" ||
    fail "expected the shortcut to start $install_win\\bin\\corvane.exe, found: $(tr '\n' ' ' <<<"$link")"

  local values
  values=$(reg_values "$uninstall_key") || fail "expected the registry key $uninstall_key, found none"
  value() { awk -F'\t' -v name="$1" '$1 == name { print $2 }' <<<"$values"; }
  local name want
  while IFS='|' read -r name want; do
    [ "$(value "$name")" = "$want" ] ||
      fail "expected $name \"$want\" in $uninstall_key, found \"$(value "$name")\""
  done <<EOF
DisplayName|Corvane
DisplayVersion|$version
Publisher|The Corvane developers
InstallLocation|$install_win
UninstallString|"$install_win\\Uninstall.exe"
QuietUninstallString|"$install_win\\Uninstall.exe" /S
NoModify|0x1
NoRepair|0x1
EOF
  # In KB, and the program alone is most of it.
  local size exe_kb
  size=$(value EstimatedSize)
  exe_kb=$(($(stat -c %s "$build_dir/corvane.exe") / 1024))
  if [[ $size != 0x* ]] || [ $((size)) -lt $exe_kb ] || [ $((size)) -gt $((exe_kb * 2)) ]; then
    fail "expected EstimatedSize between $exe_kb and $((exe_kb * 2)) (KB), found ${size:-none}"
  fi
  if has_value "$run_key" Corvane; then fail "expected no Run value Corvane after install, found one"; fi
}

step "silent install"
rc=0
"$wine" "$installer" /S || rc=$?
[ $rc -eq 0 ] || fail "the installer /S ended with status $rc, expected 0"
check_installed
echo "installed into $install_win with its shortcut and uninstall entry"

step "installed program"
# Wine hands an address the program opens to xdg-open: the stand-in keeps a browser of this
# machine out of it.
mkdir -p "$scratch/bin" "$scratch/data"
cat >"$scratch/bin/xdg-open" <<EOF
#!/bin/sh
printf '%s\n' "\$1" >>"$scratch/opened"
EOF
chmod +x "$scratch/bin/xdg-open"
data_win=$(winepath -w "$scratch/data")
free_port() {
  local port
  for _ in $(seq 1 50); do
    port=$((20000 + RANDOM % 30000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return 0
    fi
  done
  return 1
}
log=$scratch/panel.log
url=""
# Another program may take the port between the choice and the panel's bind: then the panel says
# so and ends, and a new start picks again.
for attempt in 1 2 3; do
  port=$(free_port) || fail "found no free port on 127.0.0.1"
  env -u CORVANE_PANEL_IDLE_SECONDS -u CORVANE_SERVER_URL -u SSL_CERT_FILE -u SSL_CERT_DIR \
    -u GOOGLE_API_KEY PATH="$scratch/bin:$PATH" PORT="$port" \
    CORVANE_DATA_DIR="$data_win" "$wine" "$install_win\\bin\\corvane.exe" >"$log" 2>&1 &
  panel_pid=$!
  deadline=$((SECONDS + 60))
  while [ $SECONDS -lt $deadline ]; do
    line=$(tr -d '\r' <"$log" | grep -F ' control panel at ' || :)
    [ -z "$line" ] || break
    kill -0 "$panel_pid" 2>/dev/null || break
    sleep 0.2
  done
  [ -z "$line" ] || break
  kill "$panel_pid" 2>/dev/null || :
  wait "$panel_pid" || :
  panel_pid=""
  if ! grep -q "could not listen" "$log" || [ "$attempt" -eq 3 ]; then
    fail "expected \"Corvane $version control panel at http://127.0.0.1:$port\" within 60 s, found: $(cat "$log")"
  fi
done
want="Corvane $version control panel at http://127.0.0.1:$port (data: $data_win)"
[ "$line" = "$want" ] || fail "expected the line \"$want\", found \"$line\""
url=http://127.0.0.1:$port
echo "$line"

# fetch PATH FILE: the status and the content type; the body goes into FILE.
fetch() { curl -sS --noproxy '*' --max-time 10 -o "$2" -w '%{http_code} %{content_type}' "$url$1"; }
got=$(fetch /api/hello "$scratch/hello.json") || fail "GET $url/api/hello failed"
[ "${got%% *}" = 200 ] ||
  fail "expected GET /api/hello to answer 200 with JSON, found $got: $(head -c 300 "$scratch/hello.json")"
[[ ${got#* } == application/json* ]] || fail "expected /api/hello to be JSON, found ${got#* }"
grep -qF '"app":"Corvane"' "$scratch/hello.json" || fail "expected \"app\":\"Corvane\", found $(cat "$scratch/hello.json")"
grep -qF "\"version\":\"$version\"" "$scratch/hello.json" ||
  fail "expected \"version\":\"$version\", found $(cat "$scratch/hello.json")"
echo "/api/hello: $(cat "$scratch/hello.json")"
# The page and a script of its own come from the installed resources.
got=$(fetch / "$scratch/panel.html") || fail "GET $url/ failed"
[ "${got%% *}" = 200 ] || fail "expected GET / to answer 200, found $got: $(head -c 300 "$scratch/panel.html")"
got=$(fetch /static/chart.min.js "$scratch/chart.js") || fail "GET $url/static/chart.min.js failed"
[ "${got%% *}" = 200 ] || fail "expected the history page's chart library to be served, found $got"
grep -qF "<title>Corvane: control panel</title>" "$scratch/panel.html" ||
  fail "expected / to be the control panel, found: $(head -c 300 "$scratch/panel.html")"
got=$(fetch /static/panel.js "$scratch/panel.js") || fail "GET $url/static/panel.js failed"
[ "${got%% *}" = 200 ] || fail "expected GET /static/panel.js to answer 200, found $got"
cmp -s "$install_dir/share/corvane/static/panel.js" "$scratch/panel.js" ||
  fail "expected /static/panel.js to be the installed copy, found another file"
[ "$(tr -d '\r\n' <"$scratch/data/.panel_port" 2>/dev/null)" = "$port" ] ||
  fail "expected the data folder $data_win to hold .panel_port naming $port, found: $(ls -A "$scratch/data")"
[ ! -e "$data_dir" ] || fail "expected nothing in $appdata\\Corvane with a data folder of its own, found it"
# The panel opens its page in the person's browser (ShellExecuteW, which Wine hands on).
for _ in $(seq 1 50); do
  grep -qxF "$url/" "$scratch/opened" 2>/dev/null && break
  sleep 0.2
done
grep -qxF "$url/" "$scratch/opened" 2>/dev/null ||
  fail "expected the panel to open $url/ in the browser, found: $(cat "$scratch/opened" 2>/dev/null)"

step "uninstall while the program runs"
# "_?=" runs the uninstaller in place and waits for it, so its exit status can be seen.
rc=0
"$wine" "$install_win\\Uninstall.exe" /S "_?=$install_win" || rc=$?
[ $rc -eq 2 ] || fail "expected the uninstaller to give up with status 2 while the program runs, found $rc"
[ -f "$install_dir/bin/corvane.exe" ] || fail "expected bin/corvane.exe kept while it runs, found it gone"
has_key "$uninstall_key" || fail "expected $uninstall_key kept while the program runs, found it gone"

kill "$panel_pid"
wait "$panel_pid" || :
panel_pid=""

step "silent uninstall"
# What the user and the program leave behind: a data folder, the Run value the program adds when
# asked to open at sign-in (and Task Manager's note on it), the Credential Manager's passwords,
# and another program's Run value that is none of ours.
mkdir -p "$data_dir"
echo '{"first_name": "Ada"}' >"$data_dir/user_config.json"
printf '%%PDF-1.4 résumé\n' >"$data_dir/resume.pdf"
"$wine" reg add "$run_key" /v Corvane /d "\"$install_win\\bin\\corvane.exe\"" /f >/dev/null
"$wine" reg add "$run_key" /v OtherProgram /d 'C:\other.exe' /f >/dev/null
"$wine" reg add "$approved_key" /v Corvane /t REG_BINARY /d 020000000000000000000000 /f >/dev/null
for account in linkedin ai-api-key; do
  "$wine" reg add "$cred_key\\Generic: Corvane/$account" /ve /d "Corvane/$account" /f >/dev/null
done
uninstall
[ -d "$programs_dir" ] || fail "expected $(dirname "$install_win") kept, found it gone"
[ ! -e "$shortcut" ] || fail "expected the shortcut $shortcut gone, found it"
if has_key "$uninstall_key"; then fail "expected $uninstall_key gone, found: $(reg_values "$uninstall_key")"; fi
if has_value "$run_key" Corvane; then fail "expected the Run value Corvane gone, found it"; fi
has_value "$run_key" OtherProgram || fail "expected another program's Run value kept, found it gone"
if has_value "$approved_key" Corvane; then fail "expected Task Manager's note on Corvane gone, found it"; fi
if [ "$(cat "$data_dir/user_config.json" 2>/dev/null)" != '{"first_name": "Ada"}' ] ||
  [ ! -f "$data_dir/resume.pdf" ]; then
  fail "expected the data folder $appdata\\Corvane kept whole, found: $(ls -A "$data_dir" 2>&1)"
fi
for account in linkedin ai-api-key; do
  has_key "$cred_key\\Generic: Corvane/$account" ||
    fail "expected the saved credential Corvane/$account kept, found it gone"
done
echo "uninstalled; the data folder and saved credentials stayed"

step "install again, uninstall with /DELETEDATA"
rc=0
"$wine" "$installer" /S || rc=$?
[ $rc -eq 0 ] || fail "the second install /S ended with status $rc, expected 0"
check_installed
[ -f "$data_dir/user_config.json" ] ||
  fail "expected the data folder $appdata\\Corvane kept by a new install, found: $(ls -A "$data_dir" 2>&1)"
uninstall /DELETEDATA
[ ! -e "$shortcut" ] || fail "expected the shortcut $shortcut gone, found it"
if has_key "$uninstall_key"; then fail "expected $uninstall_key gone, found it"; fi
[ ! -e "$data_dir" ] || fail "expected the data folder $appdata\\Corvane gone, found: $(ls -A "$data_dir")"
for account in linkedin ai-api-key; do
  if has_key "$cred_key\\Generic: Corvane/$account"; then
    fail "expected the saved credential Corvane/$account gone, found it"
  fi
done
has_value "$run_key" OtherProgram || fail "expected another program's Run value kept, found it gone"
echo "installer $(basename "$installer") checked in ${SECONDS}s"
