#!/bin/sh
# Shows that the committed circuit headers come from the committed generator
# and were not edited by hand (headers.list says how each is checked):
#   check.sh <sbox_search binary> [<circuit folder>]
# The folder is cipher/generated unless given (a test points it at a copy).
# Every header's last line must be the digest of the lines above it
# (digest.sh). "full" headers are then regenerated into a temporary folder,
# sealed, and compared byte for byte; for the "recipe" ones, whose search
# takes minutes, the arguments and recipe recorded in the header must be
# the ones this generator writes for the arguments listed (the generator's
# constants: seeds, workers, effort). A full comparison of those is run.sh
# followed by `git diff` (README.md says how long it takes).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
bin=$1
circuits=${2:-$here/../../cipher/generated}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
grep -v '^#' "$here/headers.list" | {
  while read -r header check arguments; do
    if "$here/digest.sh" check "$circuits/$header"; then
      echo "sbox_search check: $header carries the digest of its text"
    else
      failed=1
    fi
    # shellcheck disable=SC2086  # the arguments are words
    case $check in
      full)
        "$bin" $arguments "$scratch/$header" 2>/dev/null
        "$here/digest.sh" seal "$scratch/$header"
        if cmp -s "$scratch/$header" "$circuits/$header"; then
          echo "sbox_search check: $header regenerated, identical"
        else
          echo "sbox_search check: $header differs from what the generator writes:"
          diff "$circuits/$header" "$scratch/$header" | head -n 20
          failed=1
        fi
        ;;
      recipe)
        "$bin" --recipe $arguments "$scratch/$header" >"$scratch/recipe"
        lines=$(wc -l <"$scratch/recipe")
        sed -n "2,$((lines + 1))p" "$circuits/$header" >"$scratch/recorded"
        if cmp -s "$scratch/recipe" "$scratch/recorded"; then
          echo "sbox_search check: $header records this generator's recipe"
        else
          echo "sbox_search check: $header records another recipe:"
          diff "$scratch/recorded" "$scratch/recipe" || true
          failed=1
        fi
        ;;
      *)
        echo "sbox_search check: headers.list: unknown check '$check' for $header"
        failed=1
        ;;
    esac
  done
  exit $failed
}
