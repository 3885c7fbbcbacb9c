#!/usr/bin/env bash
# Runs a command inside a private D-Bus session with an unlocked gnome-keyring, as a desktop
# session would have. HOME and XDG_RUNTIME_DIR point at a throw-away folder, so the user's own
# keyring is never touched. The keyring runs in the foreground as our child and is stopped when
# the command ends: a daemon left behind would keep ctest's output pipe open.
set -euo pipefail
# Missing tools fail the test: it must never pass without having met a real Secret Service.
if ! command -v dbus-run-session >/dev/null || ! command -v gnome-keyring-daemon >/dev/null; then
  echo "no D-Bus session runner or gnome-keyring on this machine: scripts/install-deps.sh" \
       "installs them (packages dbus and gnome-keyring)" >&2
  exit 1
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/run"
chmod 700 "$scratch/run"
export HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/run" CORVANE_TEST_KEYRING=1
unset DISPLAY
dbus-run-session -- bash -c '
  # The keyring reads its unlock password from standard input; an empty line unlocks an empty one.
  echo | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
  keyring=$!
  ready=0
  for _ in $(seq 100); do
    if dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
         org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
         grep -q "boolean true"; then
      ready=1
      break
    fi
    sleep 0.05
  done
  if [ "$ready" != 1 ]; then
    echo "gnome-keyring did not offer the Secret Service within 5 s" >&2
    kill "$keyring" 2>/dev/null || true
    exit 1
  fi
  status=0
  "$@" || status=$?
  kill "$keyring" 2>/dev/null || true
  wait "$keyring" 2>/dev/null || true
  exit "$status"
' keyring "$@"
