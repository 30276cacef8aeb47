#!/usr/bin/env bash
# tests/large/run.sh [build directory]
# Builds the dev configuration (or uses the given build directory) and runs
# the large-input tests: a quarter gibibyte, and one Encrypt and one Decrypt
# of more than 300 MiB, against the same data in pieces (CTest also runs
# them, one at a time, under the label large). Needs about 2 GiB of free
# memory.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/dev}
if [ $# -eq 0 ]; then
  # shellcheck source=tools/packages.sh
  . tools/packages.sh
  ensure_build_packages
  cmake --preset dev >/dev/null
fi
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target large_input_test
started=$SECONDS
"$build/tests/large/large_input_test" --gtest_color=no
echo "large inputs: $((SECONDS - started)) s"
