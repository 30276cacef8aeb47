#!/bin/sh
# Rebuilds the search tool and regenerates every circuit header headers.list
# names (the sets the plug-in uses), one after the other, each sealed with
# the digest of its text (digest.sh).
#   run.sh [OUTPUT_DIR]   writes into OUTPUT_DIR/cipher/generated instead, for a comparison
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${SBOX_SEARCH_BUILD:-${TMPDIR:-/tmp}/sbox_search_build}
out=${1:-$here/../..}/cipher/generated
mkdir -p "$build" "$out"
cmake -S "$here" -B "$build" >/dev/null
cmake --build "$build" >/dev/null
grep -v '^#' "$here/headers.list" | while read -r header _ arguments; do
  # shellcheck disable=SC2086  # the arguments are words
  "$build/sbox_search" $arguments "$out/$header"
  "$here/digest.sh" seal "$out/$header"
done
