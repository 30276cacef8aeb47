#!/usr/bin/env bash
# The project's commands. Run from anywhere; installs what is missing.
#   ./dev.sh test   build and run every test (dev and asan-ubsan builds)
#   ./dev.sh run    build the plug-in and run the demo host on it
set -euo pipefail
cd "$(dirname "$0")"

JOBS=$(nproc 2>/dev/null || echo 2)

# Debian packages the build and tests need; only missing ones are installed.
BASE_PACKAGES=(cmake g++ make pkg-config libgtest-dev nettle-dev libgcrypt20-dev)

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
}

cmd_run() {
  ensure_packages "${BASE_PACKAGES[@]}"
  build_preset dev
  ./build/dev/demo/orvserpent_demo ./build/dev/shell/OrvSerpent.so
}

case "${1:-}" in
  test) cmd_test ;;
  run) cmd_run ;;
  *) sed -n '2,4p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
esac
