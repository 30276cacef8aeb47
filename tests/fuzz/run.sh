#!/usr/bin/env bash
# tests/fuzz/run.sh [seconds per target]   (default 60)
# Builds the fuzz preset (clang 14, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each target for the given time,
# starting from its committed seed corpus in tests/fuzz/corpus/<target>.
# New inputs go to the build tree, never into the committed seeds; a
# failing input is written to the build tree and fails the command.
# ORV_FUZZ_BUILD_DIR overrides the build directory (default build/fuzz).
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}
build=${ORV_FUZZ_BUILD_DIR:-build/fuzz}
# shellcheck source=tools/packages.sh
. tools/packages.sh
ensure_fuzz_packages

export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}
if [ -z "${ORV_FUZZ_BUILD_DIR:-}" ]; then
  cmake --workflow --preset fuzz >/dev/null
else
  cmake --preset fuzz -B "$build" >/dev/null
  cmake --build "$build" --target fuzz_key_text fuzz_object
fi

status=0
for target in key_text object; do
  work="$build/corpus/$target"
  log="$build/fuzz_$target.log"
  mkdir -p "$work"
  echo "== fuzz_$target: $seconds s"
  if ! "$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$build/fuzz_$target-" "$work" "tests/fuzz/corpus/$target" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "fuzz_$target FAILED; the input is in $build/fuzz_$target-*"
    status=1
    continue
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  echo "fuzz_$target: $runs executions, no failure"
done
exit $status
