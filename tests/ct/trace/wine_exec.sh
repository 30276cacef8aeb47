#!/bin/sh
# Becomes a Windows program under Wine, headless and quiet, in a given
# prefix: the tracer traces the process it starts, so Wine must run in it
# (exec), not in a child as tests/windows/wine_run.sh runs it.
#   wine_exec.sh <prefix-dir> <program.exe> [args...]
# The prefix is made on first use, under the same lock as wine_run.sh's.
set -eu
prefix=$1
shift
case $prefix in /*) ;; *) prefix=$(pwd)/$prefix ;; esac

export WINEPREFIX="$prefix"
export WINEDEBUG=-all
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
exec wine "$@"
