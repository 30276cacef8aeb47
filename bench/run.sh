#!/usr/bin/env bash
# Builds the bench preset and compares our Serpent with the peer libraries;
# installs the Debian packages it needs first (as root, only missing ones).
#   bench/run.sh [benchmark options...]    e.g. --rounds=7 --benchmark_filter=ECB
# The full output goes to build/bench/bench_output.txt, the summary table to
# build/bench/bench_summary.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tools/packages.sh
. tools/packages.sh

BUILD_DIR=build/bench

ensure_bench_packages
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}
cmake --workflow --preset bench >/dev/null

"$BUILD_DIR/bench/orvserpent_bench" "$@" | tee "$BUILD_DIR/bench_output.txt"
sed -n '/^==== OrvSerpent benchmark summary/,$p' "$BUILD_DIR/bench_output.txt" >"$BUILD_DIR/bench_summary.txt"
echo "summary saved in $BUILD_DIR/bench_summary.txt"
