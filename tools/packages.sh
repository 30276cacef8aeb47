# shellcheck shell=bash
# Every Debian package the project's commands need, in one place, and the
# helpers that install the missing ones (as root, through apt-get) and skip
# those already present. Source it; each command ensures the lists it uses,
# so every script works alone on a fresh machine.

# Build and tests of the native configurations. GoogleTest, nettle and
# libgcrypt serve the tests only (the oracles); the plug-in itself needs the
# C++ standard library alone.
PACKAGES_BUILD=(cmake g++ make pkg-config libgtest-dev nettle-dev libgcrypt20-dev strace)
# A terminal for the tool's tests of a key typed at a prompt.
PACKAGES_BUILD+=(tmux)
# The constant-time checks and the memcheck runs; the default configuration
# refuses to configure without it.
PACKAGES_VALGRIND=(valgrind)
# The formatting check.
PACKAGES_FORMAT=(clang-format)
# The 32-bit Windows build: the cross compiler, GoogleTest's sources to build
# with it, and Wine with 32-bit support to run what it makes.
PACKAGES_WINDOWS=(g++-mingw-w64-i686 googletest wine wine32:i386)
# The benchmark: Google Benchmark and the peer libraries beside the two
# oracles of the build list.
PACKAGES_BENCH=(python3 libbenchmark-dev libbotan-2-dev libcrypto++-dev)
# The libFuzzer targets: clang 14 and its sanitizer and fuzzer runtimes.
PACKAGES_FUZZ=(clang-14 libclang-rt-14-dev)
# Rendering the architecture picture.
PACKAGES_DOCS=(graphviz)

missing_packages() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
  done
}

require_root() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "$1 (run as root to install them)" >&2
    exit 1
  fi
}

ensure_packages() {
  local missing
  missing=$(missing_packages "$@")
  [ -z "$missing" ] && return 0
  require_root "missing packages: $missing"
  echo "installing: $missing"
  # Another apt run may hold the lock for a while; wait for it rather than fail.
  apt-get -o DPkg::Lock::Timeout=600 update -qq
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=600 \
    --no-install-recommends $missing
}

# What building and testing a native configuration needs.
ensure_build_packages() {
  ensure_packages "${PACKAGES_BUILD[@]}" "${PACKAGES_VALGRIND[@]}"
}

ensure_format_packages() {
  ensure_packages "${PACKAGES_FORMAT[@]}"
}

# wine32 is an i386 package; the architecture is added (and the package lists
# refreshed by ensure_packages) only on a machine that lacks it.
ensure_windows_packages() {
  ensure_build_packages
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    require_root "the i386 architecture is missing"
    dpkg --add-architecture i386
  fi
  ensure_packages "${PACKAGES_WINDOWS[@]}"
}

# The bench preset builds no tests, so it needs neither GoogleTest nor
# valgrind; the two oracles are peers there.
ensure_bench_packages() {
  ensure_packages cmake g++ make pkg-config nettle-dev libgcrypt20-dev "${PACKAGES_BENCH[@]}"
}

# The fuzz preset configures the whole test tree (GoogleTest, the oracles)
# even though it builds only the fuzz targets.
ensure_fuzz_packages() {
  ensure_build_packages
  ensure_packages "${PACKAGES_FUZZ[@]}"
}

ensure_docs_packages() {
  ensure_packages "${PACKAGES_DOCS[@]}"
}
