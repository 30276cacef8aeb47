#!/usr/bin/env bash
# The project's commands. Run from anywhere; installs what is missing.
#   ./dev.sh test   build and run every test (dev and asan-ubsan builds, then
#                   the 32-bit Windows DLL with its tests under Wine)
#   ./dev.sh run    build the plug-in and run the demo host on it (Linux, then
#                   the Windows DLL under Wine)
set -euo pipefail
cd "$(dirname "$0")"

JOBS=$(nproc 2>/dev/null || echo 2)

# Debian packages the build and tests need; only missing ones are installed.
BASE_PACKAGES=(cmake g++ make pkg-config libgtest-dev nettle-dev libgcrypt20-dev)
# The 32-bit Windows build: the cross compiler, GoogleTest's sources to build
# with it, and Wine with 32-bit support to run what it makes.
WINDOWS_PACKAGES=(g++-mingw-w64-i686 googletest wine wine32:i386)

missing_packages() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
  done
}

ensure_packages() {
  local missing
  missing=$(missing_packages "$@")
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages: $missing (run as root to install them)" >&2
    exit 1
  fi
  echo "installing: $missing"
  apt-get update -qq
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
}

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
  done
  ensure_windows_packages
  echo "== mingw-i686: build"
  build_preset mingw-i686
  echo "== mingw-i686: test (under Wine)"
  local started=$SECONDS
  ctest --preset mingw-i686 -j "$JOBS"
  echo "== mingw-i686: tests took $((SECONDS - started)) s"
}

cmd_run() {
  ensure_packages "${BASE_PACKAGES[@]}"
  build_preset dev
  ./build/dev/demo/orvserpent_demo ./build/dev/shell/OrvSerpent.so
  ensure_windows_packages
  cmake --preset mingw-i686 >/dev/null
  cmake --build --preset mingw-i686 -j "$JOBS" --target orvserpent_demo
  echo "== the same demo, OrvSerpent.dll under Wine"
  run_under_wine build/mingw-i686/demo/orvserpent_demo.exe build/mingw-i686/shell/OrvSerpent.dll
}

case "${1:-}" in
  test) cmd_test ;;
  run) cmd_run ;;
  *) sed -n '2,4p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
esac
