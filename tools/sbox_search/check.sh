#!/bin/sh
# Shows that the committed circuit headers come from the committed generator
# (headers.list says how each is checked):
#   check.sh <sbox_search binary>
# "full" headers are regenerated into a temporary folder and compared byte
# for byte; for the others, whose search takes many minutes, the arguments
# and recipe recorded in the header must be the ones this generator writes
# for the arguments listed (the generator's constants: seeds, workers,
# effort). A full comparison of those is run.sh followed by `git diff`.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
bin=$1
cipher=$here/../../cipher
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
grep -v '^#' "$here/headers.list" | {
  while read -r header check arguments; do
    # shellcheck disable=SC2086  # the arguments are words
    case $check in
      full)
        "$bin" $arguments "$scratch/$header" 2>/dev/null
        if cmp -s "$scratch/$header" "$cipher/$header"; then
          echo "sbox_search check: $header regenerated, identical"
        else
          echo "sbox_search check: $header differs from what the generator writes:"
          diff "$cipher/$header" "$scratch/$header" | head -n 20
          failed=1
        fi
        ;;
      recipe)
        "$bin" --recipe $arguments "$scratch/$header" >"$scratch/recipe"
        lines=$(wc -l <"$scratch/recipe")
        sed -n "2,$((lines + 1))p" "$cipher/$header" >"$scratch/recorded"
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
