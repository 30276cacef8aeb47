#!/usr/bin/env bash
# Fails when code compiled for a wider instruction set could be linked into
# a caller that runs before CPUID allows it.
#
#   check_isa_symbols.sh <nm> <isa objects> <other objects> [--expect-leak <text>]
#
# The object lists are separated by '|'. An ISA-specific object is one
# compiled for an instruction set the program may not have (the kernels).
# Two objects can both define a global symbol only if it is weak or COMDAT
# (an inline function or a template instantiation), and the linker keeps
# whichever copy it meets first: if one copy comes from an ISA-specific
# object and another object defines it too, a caller outside the kernel may
# run the wide copy. So: no global symbol may be defined in an ISA-specific
# object and in any other object (another ISA-specific one included).
#
# --expect-leak <text>: the check must fail, and name a symbol containing
# <text>; this is how the check is shown to catch a planted leak.
set -euo pipefail
nm=$1
IFS='|' read -r -a isa <<<"$2"
IFS='|' read -r -a others <<<"$3"
expect=""
if [ "${4:-}" = --expect-leak ]; then expect=$5; fi

# "<object> <symbol>" for every global symbol an object defines.
defined() {
  local role=$1 object
  shift
  for object in "$@"; do
    [ -n "$object" ] || continue
    "$nm" -g --defined-only "$object" |
      awk -v role="$role" -v obj="$object" 'NF >= 3 { print role, obj, $3 }'
  done
}

report=$(
  { defined isa "${isa[@]}"; defined other "${others[@]}"; } |
    awk '
      { objects[$3] = objects[$3] " " $2; count[$3]++; if ($1 == "isa") wide[$3] = 1 }
      END { for (s in wide) if (count[s] > 1) print s ":" objects[s] }'
)

if [ -n "$expect" ]; then
  if [ -z "$report" ]; then
    echo "planted leak NOT found"
    exit 1
  fi
  if ! grep -q -- "$expect" <<<"$report"; then
    printf '%s\n' "$report"
    echo "a leak was found, but none naming $expect"
    exit 1
  fi
  printf 'planted leak found as expected:\n%s\n' "$report"
  exit 0
fi

if [ -n "$report" ]; then
  echo "symbols defined in an ISA-specific object and elsewhere:"
  printf '  %s\n' "$report"
  exit 1
fi
echo "isa symbols: ${#isa[@]} ISA-specific objects, ${#others[@]} others, no symbol shared"
