#!/usr/bin/env bash
# Builds the bench preset and compares our Serpent with the peer libraries;
# installs the Debian packages it needs first (as root, only missing ones).
#   bench/run.sh [benchmark options...]    e.g. --rounds=7 --benchmark_filter=ECB
# The full output goes to build/bench/bench_output.txt, the summary table to
# build/bench/bench_summary.txt.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(cmake g++ make pkg-config libbenchmark-dev libgcrypt20-dev nettle-dev libbotan-2-dev libcrypto++-dev)
BUILD_DIR=build/bench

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
  # Another apt run may hold the lock for a while; wait for it rather than fail.
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=600 \
    --no-install-recommends $missing
}

ensure_packages "${PACKAGES[@]}"
cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(nproc 2>/dev/null || echo 2)" --target orvserpent_bench OrvSerpent

"$BUILD_DIR/bench/orvserpent_bench" "$@" | tee "$BUILD_DIR/bench_output.txt"
sed -n '/^==== OrvSerpent benchmark summary/,$p' "$BUILD_DIR/bench_output.txt" >"$BUILD_DIR/bench_summary.txt"
echo "summary saved in $BUILD_DIR/bench_summary.txt"
