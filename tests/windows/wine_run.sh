#!/bin/sh
# Runs a Windows program under Wine, headless and quiet, in a given prefix.
#   wine_run.sh <prefix-dir> <program.exe> [args...]
# The prefix is created on first use. Programs started in parallel (ctest -j)
# wait for that under a lock instead of each building half a prefix.
set -eu
prefix=$1
shift
# Wine accepts only an absolute prefix.
case $prefix in /*) ;; *) prefix=$(pwd)/$prefix ;; esac

export WINEPREFIX="$prefix"
export WINEDEBUG=-all
# No Mono or Gecko: console programs need neither, and their installers would
# try to open dialogs.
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

# The program's output goes through a file: a wine server started by this
# program would inherit a pipe and hold it open until the server goes idle,
# so CTest would wait for other tests' programs before seeing this one end.
output=$(mktemp)
trap 'rm -f "$output"' EXIT
status=0
wine "$@" >"$output" 2>&1 || status=$?
cat "$output"
exit "$status"
