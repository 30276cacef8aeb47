#!/usr/bin/env bash
# Builds the bench preset and compares our Serpent with the peer libraries on
# every block path this machine runs; installs the Debian packages it needs
# first (as root, only missing ones).
#   bench/run.sh [--with-dll] [benchmark options...]    e.g. --rounds=7 --benchmark_filter=ECB
# Besides the bench preset it builds one benchmark-only tree per path, with
# that path pinned (build/bench-pinned/<path>), and drives each pinned plug-in
# next to the one CPUID chooses for. With --with-dll (./dev.sh bench; needs
# the MinGW cross compiler and Wine) it also builds the 32-bit DLL pinned to
# each path and measures it under Wine against the x86-64 plug-in pinned to
# the same path. Everything lands in build/bench:
#   bench_output.txt   the full output        bench_summary.txt  the summary
#   bench_medians.csv  every median           bench_chart.svg    the chart
#   dll_results.txt    the DLL's figures (with --with-dll)
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tools/packages.sh
. tools/packages.sh

BUILD_DIR=build/bench
PINNED_DIR=build/bench-pinned
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}

WITH_DLL=0
if [ "${1:-}" = --with-dll ]; then
  WITH_DLL=1
  shift
fi

ensure_bench_packages
if [ "$WITH_DLL" = 1 ]; then ensure_windows_packages; fi
cmake --preset bench >/dev/null
cmake --build --preset bench -j "$JOBS" --target orvserpent_bench orvserpent_plugin_throughput OrvSerpent
BENCH="$BUILD_DIR/bench/orvserpent_bench"
mapfile -t PATHS < <("$BENCH" --list-paths)
echo "== block paths this machine runs: ${PATHS[*]}"

# A benchmark-only tree with one path pinned; its logs stay beside it.
build_pinned() {
  local dir=$1 path=$2
  shift 2
  mkdir -p "$dir"
  cmake -S bench -B "$dir" -DCMAKE_BUILD_TYPE=Release -DORV_BENCH_BLOCK_PATH="$path" "$@" \
    >"$dir/configure.log" 2>&1 &&
    cmake --build "$dir" -j "$JOBS" --target OrvSerpent orvserpent_plugin_throughput \
      >"$dir/build.log" 2>&1
}

# The path a pinned tree's throughput tool names (it is linked with the
# tree's cipher library, as the plug-in is) must be the one it was pinned to:
# a pin that stopped working would otherwise turn a row into the CPUID
# choice under the wrong label.
check_path() {
  local label=$1 output=$2 ran
  # Windows programs end their lines with CR LF.
  ran=$(awk '$1 == "block" && $2 == "path:" { sub(/\r$/, "", $3); print $3 }' "$output")
  if [ "$ran" != "$label" ]; then
    echo "the tree pinned to $label ran block path '${ran:-none}' ($output)" >&2
    exit 1
  fi
}

# One run of a throughput tool into a file; the path it names is checked.
throughput() {
  local label=$1 output=$2
  shift 2
  "$@" >"$output"
  check_path "$label" "$output"
}

PINNED_ARGS=()
for path in "${PATHS[@]}"; do
  echo "== building the plug-in pinned to $path"
  if ! build_pinned "$PINNED_DIR/$path" "$path"; then
    tail -n 30 "$PINNED_DIR/$path/build.log" "$PINNED_DIR/$path/configure.log" 2>/dev/null >&2
    exit 1
  fi
  throughput "$path" "$PINNED_DIR/$path/throughput.txt" "$PINNED_DIR/$path/orvserpent_plugin_throughput" \
    "$PINNED_DIR/$path/orvserpent/shell/OrvSerpent.so" 1 --sizes=65536
  PINNED_ARGS+=("--pinned-plugin=$path=$PINNED_DIR/$path/orvserpent/shell/OrvSerpent.so")
done

# The x86-64 plug-in and the DLL on one path take turns, DLL_ROUNDS times
# each; every figure is the median of its turns (of the tool's own medians).
DLL_ROUNDS=${DLL_ROUNDS:-3}

DLL_ARGS=()
if [ "$WITH_DLL" = 1 ]; then
  DLL_RESULTS="$BUILD_DIR/dll_results.txt"
  echo "# path operation bytes x86-64-plug-in x86-64-kernel DLL-plug-in DLL-kernel (MB/s, 16-byte key; plug-in: through the stand-in host, out of place; kernel: the multi-block routines alone, in place)" >"$DLL_RESULTS"
  for path in "${PATHS[@]}"; do
    dir="$PINNED_DIR/dll-$path"
    echo "== the 32-bit DLL pinned to $path"
    if ! build_pinned "$dir" "$path" --toolchain "$PWD/cmake/toolchain-mingw-i686.cmake"; then
      if grep -qs "names no path of this build" "$dir/build.log"; then
        echo "   the 32-bit build has no $path path"
        continue
      fi
      tail -n 30 "$dir/build.log" "$dir/configure.log" 2>/dev/null >&2
      exit 1
    fi
    rm -f "$dir"/turn-*.txt
    for ((turn = 1; turn <= DLL_ROUNDS; ++turn)); do
      throughput "$path" "$dir/turn-$turn-x86-64.txt" "$PINNED_DIR/$path/orvserpent_plugin_throughput" \
        "$PINNED_DIR/$path/orvserpent/shell/OrvSerpent.so"
      throughput "$path" "$dir/turn-$turn-dll.txt" tests/windows/wine_run.sh "$PINNED_DIR/wineprefix" \
        "$dir/orvserpent_plugin_throughput.exe" "$dir/orvserpent/shell/OrvSerpent.dll"
    done
    python3 bench/merge_throughput.py "$path" "$dir"/turn-*-x86-64.txt -- "$dir"/turn-*-dll.txt |
      tee -a "$DLL_RESULTS" | awk '{ printf "   %-12s %8s  x86-64 %7s / %7s  DLL %7s / %7s MB/s (plug-in / kernel)\n", $2, $3, $4, $5, $6, $7 }'
  done
  DLL_ARGS=("--dll-results=$DLL_RESULTS")
fi

"$BENCH" "${PINNED_ARGS[@]}" "${DLL_ARGS[@]}" --csv="$BUILD_DIR/bench_medians.csv" "$@" |
  tee "$BUILD_DIR/bench_output.txt"
sed -n '/^==== OrvSerpent benchmark summary/,$p' "$BUILD_DIR/bench_output.txt" >"$BUILD_DIR/bench_summary.txt"
echo "summary saved in $BUILD_DIR/bench_summary.txt"
CHART_ARGS=(--csv "$BUILD_DIR/bench_medians.csv" --summary "$BUILD_DIR/bench_output.txt")
[ "$WITH_DLL" = 1 ] && CHART_ARGS+=(--dll "$DLL_RESULTS")
python3 bench/chart.py "${CHART_ARGS[@]}" -o "$BUILD_DIR/bench_chart.svg"
