#!/usr/bin/env bash
# Behaviour tests of the orvserpent tool, run as a user runs it.
#   cli_test.sh <group>
# Each group is a file groups/<group>.sh defining group_<group>; its line
# "# runs: ..." says where CMake registers it: linux (the native build),
# wine (the cross build, always), wine-on-request (the cross build with
# -DORV_CLI_WINE_TESTS=ON). The folder is the only list of groups.
# Environment (set by tests/cli/CMakeLists.txt):
#   ORV_TOOL         the tool
#   ORV_FAULT_TOOL   the tool's fault-injection build (standin_host/fault_environment.h)
#   ORV_PLUGIN       the plug-in the tool should load
#   ORV_METHODS      tests/support/serpent_methods.txt, the class's declarations
#   ORV_GCRYPT       the libgcrypt helper (interop only)
#   ORV_NO_TMPFILE   a preload library refusing O_TMPFILE (Linux; interrupt only)
#   ORV_DOC          docs/interoperability.md (interop, doc_gcrypt_example)
#   ORV_CC           a C compiler (doc_gcrypt_example)
#   ORV_DEFAULT_KEY_HEX, ORV_DEFAULT_IV_HEX   the build's built-in key and IV
#   ORV_WORK         an empty scratch directory of this group's own
#   ORV_RUNNER       optional command prefix, e.g. a Wine launcher
# Everything a test makes (files, FIFOs, device nodes, links) is made in
# ORV_WORK; nothing outside it is ever written.
set -u

group=${1:?group}
here=$(cd "$(dirname "$0")" && pwd)
if [[ ! "$group" =~ ^[a-z0-9_]+$ ]] || [ ! -f "$here/groups/$group.sh" ]; then
  echo "unknown group $group" >&2
  exit 2
fi
work=${ORV_WORK:?}
rm -rf "$work" && mkdir -p "$work" || exit 1
cd "$work" || exit 1
unset ORVSERPENT_PLUGIN
read -r -a runner <<<"${ORV_RUNNER:-}"
# Under Wine, one wine server serves the whole group: left to itself it exits
# when its last client goes (and the interruption cases end clients abruptly),
# and a program starting at that moment fails with "wine client error". The
# Wine groups run alone (RUN_SERIAL), so the server is this group's to end.
if [ "${runner[0]:-}" = wine ] && [ -d "${WINEPREFIX:-}" ]; then
  wineserver -p
  trap 'wineserver -k 2>/dev/null || true' EXIT
fi

# shellcheck source=tests/cli/lib.sh
. "$here/lib.sh"
# shellcheck disable=SC1090
. "$here/groups/$group.sh"
"group_$group"
if [ "$failures" -gt 0 ]; then
  echo "$group: $failures failure(s)" >&2
  exit 1
fi
echo "$group: ok"
