#!/usr/bin/env bash
# Installs what is missing, checks formatting, builds both presets and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$(date +%s)

bash scripts/install-deps.sh

echo "== format check"
mapfile -t sources < <(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp')
clang-format --dry-run --Werror "${sources[@]}"

status=0
for preset in dev release; do
  echo "== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j 2
  echo "== $preset: tests"
  ctest --preset "$preset" -j 2 || status=1
done

echo "== done in $(( $(date +%s) - start )) s"
exit $status
