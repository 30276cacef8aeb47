#!/usr/bin/env bash
# The project's commands. Run from anywhere; installs what is missing.
#   ./dev.sh test   build and run every test (dev and asan-ubsan builds, then
#                   the 32-bit Windows DLL with its tests under Wine)
#   ./dev.sh run    build the plug-in and run the demo host and the orvserpent
#                   tool on it (Linux, then the Windows DLL under Wine)
#   ./dev.sh package  build both and make the release archive in build/package
#   ./dev.sh bench  benchmark against the peer libraries, then the DLL's
#                   SIMD path through the plug-in under Wine
set -euo pipefail
cd "$(dirname "$0")"
# shellcheck source=tools/packages.sh
. tools/packages.sh

JOBS=$(nproc 2>/dev/null || echo 2)

# Debian packages the build and tests need; only missing ones are installed.
BASE_PACKAGES=(cmake g++ make pkg-config libgtest-dev nettle-dev libgcrypt20-dev)
# The 32-bit Windows build: the cross compiler, GoogleTest's sources to build
# with it, and Wine with 32-bit support to run what it makes.
WINDOWS_PACKAGES=(g++-mingw-w64-i686 googletest wine wine32:i386)


# wine32 is an i386 package; the architecture is added (and the package lists
# refreshed by ensure_packages) only on a machine that lacks it.
ensure_windows_packages() {
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    if [ "$(id -u)" -ne 0 ]; then
      echo "the i386 architecture is missing (run as root to add it)" >&2
      exit 1
    fi
    dpkg --add-architecture i386
  fi
  ensure_packages "${WINDOWS_PACKAGES[@]}"
}

# Windows programs run in a Wine prefix of the build tree's own.
run_under_wine() {
  tests/windows/wine_run.sh build/mingw-i686/wineprefix "$@"
}

# One line per configuration: which block paths the vector and property
# tests ran, and which they skipped for want of processor support.
report_paths() {
  local log="build/$1/Testing/Temporary/LastTest.log" ran skipped
  [ -f "$log" ] || return 0
  ran=$(grep -ao '\[ path     \] [^:]*: runs here' "$log" | sed 's/.*\] \([^:]*\):.*/\1/' | sort -u | tr '\n' ' ')
  skipped=$(grep -ao '\[ path     \] [^:]*: NOT AVAILABLE' "$log" | sed 's/.*\] \([^:]*\):.*/\1/' | sort -u | tr '\n' ' ')
  echo "== $1: block paths tested: ${ran:-none}; skipped (not on this machine): ${skipped:-none}"
}

build_preset() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$JOBS"
}

cmd_test() {
  ensure_packages "${BASE_PACKAGES[@]}"
  local preset
  for preset in dev asan-ubsan; do
    echo "== $preset: build"
    build_preset "$preset"
    echo "== $preset: test"
    ctest --preset "$preset" -j "$JOBS"
    report_paths "$preset"
  done
  ensure_windows_packages
  echo "== mingw-i686: build"
  build_preset mingw-i686
  echo "== mingw-i686: test (under Wine)"
  local started=$SECONDS
  ctest --preset mingw-i686 -j "$JOBS"
  echo "== mingw-i686: tests took $((SECONDS - started)) s"
  report_paths mingw-i686
}

cmd_run() {
  ensure_packages "${BASE_PACKAGES[@]}"
  build_preset dev
  ./build/dev/demo/orvserpent_demo ./build/dev/shell/OrvSerpent.so
  run_tool_example build/dev/cli/orvserpent
  ensure_windows_packages
  cmake --preset mingw-i686 >/dev/null
  cmake --build --preset mingw-i686 -j "$JOBS" --target orvserpent_demo
  echo "== the same demo, OrvSerpent.dll under Wine"
  run_under_wine build/mingw-i686/demo/orvserpent_demo.exe build/mingw-i686/shell/OrvSerpent.dll
}

# The command-line tool on a sample file: what the plug-in looks like to a
# host, then ECB and CBC round trips through files and a pipe.
run_tool_example() {
  local tool=$1 sample
  sample=$(mktemp -d)
  # shellcheck disable=SC2064
  trap "rm -rf '$sample'" RETURN
  echo "== orvserpent info"
  "$tool" info
  cp README.md "$sample/plain"
  printf '%s\n' 000102030405060708090a0b0c0d0e0f >"$sample/key.hex"
  local mode
  for mode in ecb cbc; do
    local -a iv=()
    [ "$mode" = cbc ] && iv=(--iv 101112131415161718191a1b1c1d1e1f)
    echo "== orvserpent $mode: README.md ($(wc -c <"$sample/plain") bytes), PKCS#7 padding"
    "$tool" encrypt --mode "$mode" --key-file "$sample/key.hex" "${iv[@]}" \
      -o "$sample/cipher.$mode" "$sample/plain"
    echo "  ciphertext: $(wc -c <"$sample/cipher.$mode") bytes, starts $(head -c 16 "$sample/cipher.$mode" | od -An -tx1 | tr -d ' \n')"
    "$tool" decrypt --mode "$mode" --key-file "$sample/key.hex" "${iv[@]}" <"$sample/cipher.$mode" |
      cmp - "$sample/plain"
    echo "  decrypted through a pipe: identical to README.md"
  done
}

# The release archive: both builds, their halves in one zip, then checked.
cmd_package() {
  ensure_packages "${BASE_PACKAGES[@]}"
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
  bench/run.sh "${@:2}"
  ensure_windows_packages
  cmake --preset mingw-i686 -DORV_BUILD_BENCH=ON >/dev/null
  cmake --build --preset mingw-i686 -j "$JOBS" --target orvserpent_plugin_throughput
  echo "== the 32-bit DLL under Wine: Encrypt of 1 MiB through the plug-in"
  run_under_wine build/mingw-i686/bench/orvserpent_plugin_throughput.exe build/mingw-i686/shell/OrvSerpent.dll
}

case "${1:-}" in
  test) cmd_test ;;
  bench) cmd_bench "$@" ;;
  run) cmd_run ;;
  package) cmd_package ;;
  *) sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
esac
