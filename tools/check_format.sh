#!/usr/bin/env bash
# Fails when a C++ source differs from what clang-format makes of it.
# Generated circuit headers are left as their generator writes them.
#   tools/check_format.sh          check
#   tools/check_format.sh --fix    rewrite the files in place
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h' | grep -v -E '^cipher/generated/')
if [ "${1:-}" = --fix ]; then
  clang-format -i "${files[@]}"
else
  clang-format --dry-run --Werror "${files[@]}"
  echo "format: ${#files[@]} files as clang-format makes them"
fi
