#!/bin/sh
# Runs a Windows program under Wine, headless and quiet, in a given prefix.
#   wine_run.sh <prefix-dir> <program.exe> [args...]
set -eu
# shellcheck source=tests/windows/wine_prefix.sh
. "$(dirname "$0")/wine_prefix.sh"
use_wine_prefix "$1"
shift

# The program's output goes through a file: a wine server started by this
# program would inherit a pipe and hold it open until the server goes idle,
# so CTest would wait for other tests' programs before seeing this one end.
output=$(mktemp)
trap 'rm -f "$output"' EXIT
status=0
wine "$@" >"$output" 2>&1 || status=$?
cat "$output"
exit "$status"
