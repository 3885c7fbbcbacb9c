#!/usr/bin/env bash
# Runs a command inside a private D-Bus session with an unlocked gnome-keyring, as a desktop
# session would have. HOME and XDG_RUNTIME_DIR point at a throw-away folder, so the user's own
# keyring is never touched.
set -euo pipefail
if ! command -v dbus-run-session >/dev/null || ! command -v gnome-keyring-daemon >/dev/null; then
  echo "no D-Bus session runner or gnome-keyring on this machine" >&2
  exec "$@"
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/run"
chmod 700 "$scratch/run"
export HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/run" CORVANE_TEST_KEYRING=1
unset DISPLAY
# The keyring reads its unlock password from standard input; an empty line unlocks an empty one.
exec dbus-run-session -- bash -c 'echo | gnome-keyring-daemon --unlock --components=secrets >/dev/null; exec "$@"' keyring "$@"
