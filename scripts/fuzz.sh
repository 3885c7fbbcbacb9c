#!/usr/bin/env bash
# Builds the fuzz targets (they come with the "dev" preset: clang, libFuzzer, ASan and UBSan) and
# runs each for the given number of executions (default 100000), starting from its seed corpus.
# Every input kept under fuzz/regressions/<target>/ runs first and must pass: each is a crash
# found once.
# New inputs the fuzzer finds go to a scratch folder, never into the repository.
#   bash scripts/fuzz.sh [executions] [target...]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-100000}
shift || true

# One target per file in fuzz/; only those are built, so a long fuzzing session need not wait
# for the tests.
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets < <(find fuzz -maxdepth 1 -name '*.cpp' -printf '%f\n' | sed 's/\.cpp$//' | sort)
fi
cmake --preset dev >/dev/null
cmake --build --preset dev -j 2 --target "${targets[@]/#/fuzz_}"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for target in "${targets[@]}"; do
  binary=build-dev/fuzz/fuzz_$target
  echo "== fuzz $target: $runs executions"
  if [ -d "fuzz/regressions/$target" ] && [ -n "$(ls -A "fuzz/regressions/$target")" ]; then
    "$binary" "fuzz/regressions/$target"/* >"$scratch/$target.regressions.log" 2>&1 || {
      cat "$scratch/$target.regressions.log" >&2
      echo "A kept crash input of $target fails again" >&2
      status=1
      continue
    }
  fi
  mkdir -p "$scratch/$target"
  if "$binary" -runs="$runs" -max_len=65536 -timeout=20 -close_fd_mask=1 -print_final_stats=1 \
      -artifact_prefix="$scratch/$target-" "$scratch/$target" "fuzz/corpus/$target" \
      >"$scratch/$target.log" 2>&1; then
    grep -E '^stat::number_of_executed_units|^Done' "$scratch/$target.log" || true
  else
    tail -n 60 "$scratch/$target.log" >&2
    for crash in "$scratch/$target"-*; do
      [ -e "$crash" ] || continue
      mkdir -p "fuzz/found"
      cp "$crash" fuzz/found/
      echo "Crash input kept in fuzz/found/$(basename "$crash")" >&2
    done
    status=1
  fi
done
exit $status
