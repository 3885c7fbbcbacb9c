#!/usr/bin/env bash
# Includes run one way, top to bottom, and never back up:
#   main -> panel | bot -> answers -> ai | browser | search -> settings -> store -> support
#        -> platform -> core
# A unit may include its own folder and any folder of a lower layer. The panel and the bot share
# the top layer and never include each other; ai, browser and search are one layer and may use
# each other's helpers. Fails with the offending lines.
set -euo pipefail
source_dir=${1:?usage: include_layers.sh SOURCE_DIR}
cd "$source_dir/src"

layer() {
  case $1 in
    core) echo 0 ;; platform) echo 1 ;; support) echo 2 ;; store) echo 3 ;; settings) echo 4 ;;
    ai | browser | search) echo 5 ;; answers) echo 6 ;; panel | bot) echo 7 ;; main.cpp) echo 8 ;;
    *) echo "" ;;
  esac
}

bad=0
while IFS=: read -r file line text; do
  from=${file%%/*}
  to=$(sed -E 's/^#include "([^/"]+)\/.*/\1/' <<<"$text")
  from_layer=$(layer "$from")
  to_layer=$(layer "$to")
  if [ -z "$from_layer" ] || [ -z "$to_layer" ]; then
    echo "src/$file:$line: $text (a folder the layer order does not know)"
    bad=1
  elif [ "$from" != "$to" ] && { [ "$to_layer" -gt "$from_layer" ] ||
    { [ "$to_layer" -eq "$from_layer" ] && [ "$from_layer" -ne 5 ]; }; }; then
    echo "src/$file:$line: $text ($from may not include $to)"
    bad=1
  fi
done < <(grep -rnE '^#include "[^"]+/' --include='*.h' --include='*.cpp' .  | sed 's|^\./||')

if [ $bad -ne 0 ]; then
  echo "Includes above run against the layer order."
  exit 1
fi
echo "Every include runs down the layer order."
