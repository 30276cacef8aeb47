# shellcheck shell=sh
# Sourced by the Wine launchers: use_wine_prefix <prefix-dir> sets Wine up
# headless and quiet in that prefix, creating it on first use. Programs
# started in parallel (ctest -j) wait for that under a lock instead of each
# building half a prefix.
use_wine_prefix() {
  prefix=$1
  # Wine accepts only an absolute prefix.
  case $prefix in /*) ;; *) prefix=$(pwd)/$prefix ;; esac
  export WINEPREFIX="$prefix"
  export WINEDEBUG=-all
  # No Mono or Gecko: console programs need neither, and their installers
  # would try to open dialogs.
  export WINEDLLOVERRIDES="mscoree,mshtml="
  unset DISPLAY WAYLAND_DISPLAY
  if [ ! -f "$prefix/system.reg" ]; then
    mkdir -p "$(dirname "$prefix")"
    (
      flock 9
      if [ ! -f "$prefix/system.reg" ]; then
        wineboot --init >/dev/null 2>&1 || true
        wineserver --wait || true
      fi
    ) 9>"$prefix.lock"
  fi
}
