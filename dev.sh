#!/usr/bin/env bash
# The project's commands. Run from anywhere; installs what is missing.
#   ./dev.sh test   check the formatting, build the S-box generator, then
#                   build and test the dev, asan-ubsan and 32-bit Windows
#                   configurations (the DLL's tests under Wine)
#   ./dev.sh run    build the plug-in and run the demo host and the orvserpent
#                   tool on it (Linux, then the Windows DLL and orvserpent.exe
#                   under Wine)
#   ./dev.sh package  build both and make the release archive in build/package
#   ./dev.sh bench  benchmark against the peer libraries on every block path,
#                   the DLL under Wine on each path too, and a chart
#   ./dev.sh docs   render docs/layers.dot to docs/layers.svg
# Each configuration is a CMake workflow preset (CMakePresets.json), so
# `cmake --workflow --preset dev` does the same without this script.
set -euo pipefail
cd "$(dirname "$0")"
# shellcheck source=tools/packages.sh
. tools/packages.sh

# cmake --build and ctest read these; a caller's own values win.
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$CMAKE_BUILD_PARALLEL_LEVEL}

# Windows programs run in a Wine prefix of the build tree's own.
run_under_wine() {
  tests/windows/wine_run.sh build/mingw-i686/wineprefix "$@"
}

# One line per configuration: which block paths the vector and property
# tests ran, and which they skipped for want of processor support.
report_paths() {
  local log="build/$1/Testing/Temporary/LastTest.log" ran skipped
  [ -f "$log" ] || return 0
  # grep finds nothing when no path was skipped: not a failure here.
  ran=$({ grep -ao '\[ path     \] [^:]*: runs here' "$log" || true; } | sed 's/.*\] \([^:]*\):.*/\1/' | sort -u | tr '\n' ' ')
  skipped=$({ grep -ao '\[ path     \] [^:]*: NOT AVAILABLE' "$log" || true; } | sed 's/.*\] \([^:]*\):.*/\1/' | sort -u | tr '\n' ' ')
  ran=${ran% } skipped=${skipped% }
  echo "== $1: block paths tested: ${ran:-none}; skipped (not on this machine): ${skipped:-none}"
}

build_preset() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1"
}

# One configuration's workflow (configure, build, test), timed.
run_workflow() {
  local started=$SECONDS
  echo "== $1: configure, build, test"
  cmake --workflow --preset "$1"
  ran+=("$1 ($((SECONDS - started)) s)")
  report_paths "$1"
}

# The generator of the S-box circuits: built, so that it keeps compiling,
# and checked against the committed headers (tools/sbox_search/check.sh:
# every header's digest, the modes of about a minute or less regenerated
# byte for byte, the others' recorded recipes; a full run takes many
# minutes).
build_sbox_search() {
  echo "== tools/sbox_search: build, check the committed circuits"
  cmake -S tools/sbox_search -B build/sbox_search >/dev/null
  cmake --build build/sbox_search
  tools/sbox_search/check.sh build/sbox_search/sbox_search
}

cmd_test() {
  local -a ran=()
  ensure_format_packages
  echo "== format"
  tools/check_format.sh
  ensure_build_packages
  build_sbox_search
  run_workflow dev
  run_workflow asan-ubsan
  ensure_windows_packages
  run_workflow mingw-i686
  local summary
  summary=$(printf '%s, ' "${ran[@]}")
  echo "== configurations built and tested: ${summary%, }; tools/sbox_search built and checked"
}

cmd_run() {
  ensure_build_packages
  build_preset dev
  ./build/dev/demo/orvserpent_demo ./build/dev/shell/OrvSerpent.so
  run_tool_example build/dev/cli/orvserpent
  ensure_windows_packages
  cmake --preset mingw-i686 >/dev/null
  cmake --build --preset mingw-i686 --target orvserpent_demo orvserpent
  echo "== the same demo, OrvSerpent.dll under Wine"
  run_under_wine build/mingw-i686/demo/orvserpent_demo.exe build/mingw-i686/shell/OrvSerpent.dll
  echo "== the same tool example, orvserpent.exe under Wine"
  run_tool_example run_under_wine build/mingw-i686/cli/orvserpent.exe
}

# The command-line tool on a sample file: what the plug-in looks like to a
# host, a fresh key, then ECB and CBC round trips through files and a pipe,
# CBC under a fresh random IV. The arguments are the command that runs the tool.
run_tool_example() {
  local sample
  sample=$(mktemp -d)
  # shellcheck disable=SC2064
  trap "rm -rf '$sample'" RETURN
  echo "== orvserpent info"
  "$@" info
  cp README.md "$sample/plain"
  echo "== orvserpent keygen: a fresh 16-byte key, owner-only"
  "$@" keygen --bytes 16 -o "$sample/key.hex"
  local mode
  for mode in ecb cbc; do
    local -a iv=() iv_back=()
    if [ "$mode" = cbc ]; then
      iv=(--iv random --iv-out "$sample/iv.hex")
      iv_back=(--iv-file "$sample/iv.hex")
    fi
    echo "== orvserpent $mode: README.md ($(wc -c <"$sample/plain") bytes), PKCS#7 padding"
    "$@" encrypt --mode "$mode" --key-file "$sample/key.hex" "${iv[@]}" \
      -o "$sample/cipher.$mode" "$sample/plain"
    [ "$mode" = cbc ] && echo "  random IV: $(cat "$sample/iv.hex")"
    echo "  ciphertext: $(wc -c <"$sample/cipher.$mode") bytes, starts $(head -c 16 "$sample/cipher.$mode" | od -An -tx1 | tr -d ' \n')"
    "$@" decrypt --mode "$mode" --key-file "$sample/key.hex" "${iv_back[@]}" <"$sample/cipher.$mode" |
      cmp - "$sample/plain"
    echo "  decrypted through a pipe: identical to README.md"
  done
}

# The release archive: both builds, their halves in one zip, then checked.
cmd_package() {
  ensure_windows_packages
  build_preset dev
  build_preset mingw-i686
  rm -rf build/package
  cpack --config build/dev/CPackConfig.cmake -B build/package \
    -D ORV_PACKAGE_WINDOWS_BUILD="$PWD/build/mingw-i686"
  local archive version
  archive=$(ls build/package/OrvSerpent-*.zip)
  version=${archive##*/OrvSerpent-}
  version=${version%.zip}
  cmake -DARCHIVE="$archive" -DVERSION="$version" -DPARTS="linux-x86_64;windows-x86" \
    -DWINE="$PWD/tests/windows/wine_run.sh;$PWD/build/mingw-i686/wineprefix" \
    -P tests/cli/check_package.cmake
  echo "== release archive: $archive"
}

# Not part of the tests: speed is measured here, as ratios within one run.
cmd_bench() {
  ensure_windows_packages
  bench/run.sh --with-dll "${@:2}"
}

# The layers picture; the SVG is committed beside its source.
cmd_docs() {
  ensure_docs_packages
  dot -Tsvg docs/layers.dot -o docs/layers.svg
  echo "== docs/layers.svg rendered from docs/layers.dot"
}

case "${1:-}" in
  test) cmd_test ;;
  bench) cmd_bench "$@" ;;
  run) cmd_run ;;
  package) cmd_package ;;
  docs) cmd_docs ;;
  *) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
esac
