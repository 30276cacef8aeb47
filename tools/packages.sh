# Shared by the project's commands: installs the Debian packages that are
# missing (as root, through apt-get) and skips those already present.
# Source it; it defines missing_packages and ensure_packages.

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
