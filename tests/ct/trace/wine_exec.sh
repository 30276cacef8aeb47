#!/bin/sh
# Becomes a Windows program under Wine, headless and quiet, in a given
# prefix: the tracer traces the process it starts, so Wine must run in it
# (exec), not in a child as tests/windows/wine_run.sh runs it.
#   wine_exec.sh <prefix-dir> <program.exe> [args...]
set -eu
# shellcheck source=tests/windows/wine_prefix.sh
. "$(dirname "$0")/../../windows/wine_prefix.sh"
use_wine_prefix "$1"
shift
exec wine "$@"
