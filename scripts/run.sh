#!/usr/bin/env bash
# Installs what is missing, builds the product and starts it with its built-in defaults.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j 2 --target corvane
exec build/corvane "$@"
