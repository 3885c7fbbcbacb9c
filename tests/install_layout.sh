#!/usr/bin/env bash
# An installed copy must find its resources in ../share/corvane and keep its data in the user's
# data folder, never in the build tree.
set -euo pipefail
build_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cmake --install "$build_dir" --prefix "$scratch/prefix" >/dev/null
test -x "$scratch/prefix/bin/corvane"
test -f "$scratch/prefix/share/corvane/product.json"
test -f "$scratch/prefix/share/corvane/static/panel.js"
test ! -e "$scratch/prefix/bin/corvane-source-tree"
mkdir -p "$scratch/home" "$scratch/elsewhere"
cd "$scratch/elsewhere"
# The plain start names its data folder; it must be the user's, made on first start. The panel
# ends itself when idle; the test makes that wait short.
out=$(env -u CORVANE_DATA_DIR -u XDG_DATA_HOME -u PORT HOME="$scratch/home" \
      CORVANE_PANEL_IDLE_SECONDS=1 timeout 60 "$scratch/prefix/bin/corvane" 2>&1)
data="$scratch/home/.local/share/Corvane"
test -d "$data" || { echo "no data folder $data: $out"; exit 1; }
grep -qF "(data: $data)" <<<"$out" || { echo "wrong data folder: $out"; exit 1; }
test -z "$(ls -A "$scratch/elsewhere")" || { echo "wrote into the working folder"; exit 1; }
echo "installed copy ran with data in $data"
