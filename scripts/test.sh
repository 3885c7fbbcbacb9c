#!/usr/bin/env bash
# Installs what is missing, checks formatting, builds both presets and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$(date +%s)

bash scripts/install-deps.sh
echo "== page checker for the browser tests (axe-core)"
npm ci --prefix tests/a11y --no-audit --no-fund --loglevel=error

echo "== format check"
mapfile -t sources < <(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'fuzz/*.cpp' 'fuzz/*.h')
clang-format --dry-run --Werror "${sources[@]}"

status=0
for preset in dev release; do
  echo "== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j 2
  echo "== $preset: tests"
  log=$(mktemp)
  ctest --preset "$preset" -j 2 2>&1 | tee "$log" || status=1
  # A test that could not run here must fail, never pass as skipped; and the browser and
  # keyring tests must have run at all.
  if grep -qE '\*\*\*Skipped|Not Run' "$log"; then
    echo "Some tests were skipped or not run in $preset: see the list above" >&2
    status=1
  fi
  e2e_count=$(ctest --preset "$preset" -N -L e2e | sed -n 's/^Total Tests: //p')
  if [ "${e2e_count:-0}" -eq 0 ] || ! grep -qE 'unit\.real_secret_service \.+ +Passed' "$log"; then
    echo "The browser tests or the real keyring test did not run in $preset" >&2
    status=1
  fi
done

# Every input reader under libFuzzer, briefly: a smoke test that the targets build and that no
# kept crash input fails again. The long runs are scripts/fuzz.sh with a large count.
echo "== fuzz targets: smoke run"
bash scripts/fuzz.sh 5000 || status=1

echo "== done in $(( $(date +%s) - start )) s"
exit $status
