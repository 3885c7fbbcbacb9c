#!/usr/bin/env bash
# Installs what is missing, checks formatting, builds the three trees and runs every test.
#   dev:     clang with AddressSanitizer, UBSan and libFuzzer's coverage: every unit and browser
#            test runs here, and the fuzz targets come from the same build.
#   release: GCC, optimised: its unit tests, a short smoke of the browser tests, and an installed
#            copy that starts. GCC's warnings and its optimiser see every file here.
#   windows: MinGW-w64, cross-built for 64-bit Windows: its unit tests, a whole bot run and its
#            installer under Wine.
# Each phase prints how long it took, and the run ends with the table of them.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$(date +%s)
phases=()
status=0

# phase NAME COMMAND...: runs the command and notes its time; a failure marks the run failed and is
# returned, so the caller says whether the later phases can still run.
phase() {
  local name=$1 began rc=0
  shift
  echo "== $name"
  began=$(date +%s)
  "$@" || rc=$?
  phases+=("$(printf '%6d s  %s' $(($(date +%s) - began)) "$name")")
  echo "== $name: $(($(date +%s) - began)) s"
  if [ $rc -ne 0 ]; then
    echo "== $name FAILED" >&2
    status=1
  fi
  return $rc
}

# Builds take every core the machine has; the tests keep to two, as their waits were tuned there.
cores=$(nproc 2>/dev/null || echo 2)

build() {
  cmake --preset "$1" >/dev/null && cmake --build --preset "$1" -j "$cores"
}

summary() {
  echo "== time per phase"
  printf '%s\n' "${phases[@]}"
  echo "== done in $(($(date +%s) - start)) s"
}
trap summary EXIT

format_check() {
  local sources
  mapfile -t sources < <(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' \
    'bench/*.cpp' 'fuzz/*.cpp' 'fuzz/*.h')
  clang-format --dry-run --Werror "${sources[@]}"
}

# ctest_run PRESET LOG [ctest options...]: a test that could not run here must fail, never pass as
# skipped.
ctest_run() {
  local preset=$1 log=$2 rc=0
  shift 2
  ctest --preset "$preset" -j 2 --output-on-failure "$@" 2>&1 | tee "$log" || rc=1
  if grep -qE '\*\*\*Skipped|Not Run' "$log"; then
    echo "Some tests were skipped or not run in $preset: see the list above" >&2
    rc=1
  fi
  return $rc
}

# passed LOG TEST: the test ran and passed; ctest's exit code alone cannot tell a test left out.
passed() {
  grep -qE "$2 \.+ +Passed" "$1" || {
    echo "$2 did not run and pass: see the list above" >&2
    return 1
  }
}

logs=$(mktemp -d)

# clang-tidy with the repository's .clang-tidy over every source of this platform, on the dev
# build's compile commands; its findings are errors.
tidy() {
  local sources rc=0
  mapfile -t sources < <(git ls-files 'src/*.cpp' | grep -vE '^src/[a-z]+/(macos|windows)/')
  run-clang-tidy -p build-dev -j "$cores" -quiet "${sources[@]}" >"$logs/tidy-findings.log" 2>&1 || rc=1
  if [ $rc -ne 0 ]; then
    sed 's/\x1b\[[0-9;]*m//g' "$logs/tidy-findings.log" | grep -E -A3 '(warning|error):' >&2
    echo "clang-tidy has findings: see above" >&2
  fi
  return $rc
}

dev_tests() {
  ctest_run dev "$logs/dev.log" || return 1
  # The browser tests and the real keyring test must have run at all.
  if [ "$(ctest --preset dev -N -L e2e | sed -n 's/^Total Tests: //p')" -eq 0 ]; then
    echo "No browser test is listed in dev" >&2
    return 1
  fi
  passed "$logs/dev.log" 'unit\.real_secret_service'
}

# The optimised build's own risks are in its code, not in the browser: all of its unit tests (the
# real keyring and the installed copy's start among them), and one browser test of each kind: a
# first run through the panel's pages into a submitted application, a whole bot run over two
# result pages, and Chrome's own start.
release_smoke='^(Pages\.AFirstRunFromAnEmptyFolderEndsInASubmittedApplication|BotRun\.TwoPagesScreenedRecordedAndSummarised|OpenChrome\.OpensWithTheDataFolderProfileAndThePatchedDriver)$'
release_tests() {
  local rc=0
  ctest_run release "$logs/release-unit.log" -L unit || rc=1
  passed "$logs/release-unit.log" 'unit\.real_secret_service' || rc=1
  passed "$logs/release-unit.log" 'unit\.install_layout' || rc=1
  passed "$logs/release-unit.log" 'unit\.debian_package' || rc=1
  ctest_run release "$logs/release-smoke.log" -L e2e -R "$release_smoke" || rc=1
  if [ "$(grep -cE 'Test +#[0-9]+: .* Passed' "$logs/release-smoke.log")" -lt 3 ]; then
    echo "The release smoke of the browser tests did not run its three tests" >&2
    rc=1
  fi
  return $rc
}

# timed NAME COMMAND...: runs the command with its output in $logs/NAME.log, and its time and exit
# code in $logs/NAME.result.
timed() {
  local name=$1 began rc=0
  shift
  began=$(date +%s)
  "$@" >"$logs/$name.log" 2>&1 || rc=$?
  echo "$(($(date +%s) - began)) $rc" >"$logs/$name.result"
}

# The Windows program and its test binary, cross-built with MinGW-w64 against the third-party code
# scripts/windows-deps.sh builds once and keeps.
windows_build() {
  CORVANE_WINDOWS_DEPS=$(bash scripts/windows-deps.sh) || return 1
  export CORVANE_WINDOWS_DEPS
  build windows
}

# Under Wine, in the build tree's own prefix (made Windows 10, as the installer asks) with one
# server kept for every test: the unit tests, a whole bot run, then the installer installed,
# started and removed in a prefix of its own.
windows_tests() {
  local rc=0
  export WINEPREFIX=$PWD/build-windows/wine-prefix WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  /usr/lib/wine/wine64 winecfg -v win10 >/dev/null 2>&1 || {
    echo "winecfg could not make $WINEPREFIX Windows 10" >&2
    rc=1
  }
  # A server that ends on its own (winecfg's, the build's test listing) would not stay: it is
  # ended, and one that stays takes its place.
  wineserver -k 2>/dev/null || :
  wineserver -w 2>/dev/null || :
  wineserver -p || {
    echo "wineserver -p could not keep a server for $WINEPREFIX" >&2
    rc=1
  }
  # The prefix's own services start with the first program: started by a test, they would keep
  # its output open and ctest would wait on it for ever.
  /usr/lib/wine/wine64 wineboot </dev/null >/dev/null 2>&1 || {
    echo "wineboot could not start $WINEPREFIX's services" >&2
    rc=1
  }
  ctest_run windows "$logs/windows.log" -L unit || rc=1
  passed "$logs/windows.log" 'unit\.real_credential_manager' || rc=1
  passed "$logs/windows.log" 'RealRunKey\.ALoginItemIsSetFoundAndDeleted' || rc=1
  # The Windows program's whole run through the fake site, with the host's ChromeDriver and
  # Chromium, driven by the dev build's browser tests.
  CORVANE_WINDOWS_BINARY=$PWD/build-windows/corvane.exe build-dev/tests/e2e_tests \
    --gtest_filter='WindowsBotRun.*' 2>&1 | tee "$logs/windows-run.log" || rc=1
  grep -q '^\[       OK \] WindowsBotRun\.' "$logs/windows-run.log" || {
    echo "The Windows program's whole run did not run and pass" >&2
    rc=1
  }
  wineserver -k || :
  bash tests/windows_installer_check.sh build-windows || rc=1
  return $rc
}

background_work() {
  renice -n 19 -p "$BASHPID" >/dev/null
  ionice -c 3 -p "$BASHPID" || :
  timed tidy tidy
  timed release-build build release
  timed windows-build windows_build
}

# joined TITLE NAME: reports a piece of the background work as a phase of its own: its output,
# its time (spent beside the dev tests) and its result.
joined() {
  local title=$1 name=$2 seconds rc
  echo "== $title (beside the dev tests)"
  cat "$logs/$name.log"
  read -r seconds rc <"$logs/$name.result" || { seconds=0; rc=1; }
  phases+=("$(printf '%6d s  %s' "$seconds" "$title (beside the dev tests)")")
  echo "== $title: $seconds s"
  if [ "$rc" -ne 0 ]; then
    echo "== $title FAILED" >&2
    status=1
  fi
  return "$rc"
}

# "|| exit 1" where nothing after the phase could run without it; "|| :" where the later phases
# still have something to tell.
phase "install (Debian packages)" bash scripts/install-deps.sh windows || exit 1
phase "install (page checker, npm)" \
  npm ci --prefix tests/a11y --no-audit --no-fund --loglevel=error || exit 1
phase "format check" format_check || :
phase "dev build (clang, sanitizers, fuzz targets)" build dev || exit 1
# While the browser tests wait on pages, about a quarter of the two cores is idle: clang-tidy and
# then the release build run beside them at the lowest priority, so the tests still get the
# processor whenever they want it.
background_work &
background=$!
phase "dev tests (all)" dev_tests || :
# Every input reader under libFuzzer, briefly: the targets came with the dev build; this replays
# every kept crash input and runs each target a little. Long runs: scripts/fuzz.sh.
phase "fuzz smoke" bash scripts/fuzz.sh 5000 || :
wait "$background" || :
joined "clang-tidy" tidy || :
joined "release build (GCC, optimised)" release-build || exit 1
phase "release tests (unit, browser smoke)" release_tests || :
if joined "Windows build (MinGW-w64)" windows-build; then
  phase "Windows tests (under Wine: unit, a whole run, installer)" windows_tests || :
fi

exit $status
