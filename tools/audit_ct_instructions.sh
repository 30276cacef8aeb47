#!/usr/bin/env bash
# Audits the machine code of kernels that valgrind cannot run (AVX-512) for
# what a secret-dependent timing or cache footprint needs:
#   - a conditional branch beyond the kernel's loops (each kernel function
#     has at most <max> of them: "no whole group", the group loop's back
#     edge and, for kernels that run their rounds in passes, that loop's);
#   - a conditional move or set (cmov*, set*);
#   - a memory operand with an index register, which is how a table is
#     read by a computed index (gathers and scatters included);
#   - a move from a vector or mask register to a general-purpose one, or a
#     vector test or compare into flags or a mask, which is how a secret in
#     a vector could reach a branch or an address.
# The kernels load data into vector registers and only store it back; their
# general-purpose registers hold pointers and the public block count.
#
#   audit_ct_instructions.sh <objdump> <object> [--max-branches <n>]
#                            [--expect <reason>...]
# With --expect, the audit must fail and report every reason given (words
# from the list above: branch, cmov, index, transfer): this shows it
# catching a deliberately broken kernel.
set -euo pipefail
objdump=$1
object=$2
shift 2
maxBranches=2
expected=()
while [ $# -gt 0 ]; do
  case $1 in
    --max-branches) maxBranches=$2; shift 2 ;;
    --expect) shift; expected=("$@"); break ;;
    *) echo "unknown argument $1"; exit 2 ;;
  esac
done

report=$(
  "$objdump" -d --no-show-raw-insn "$object" | awk -v max="$maxBranches" '
    function flush() {
      if (fn != "" && branches > max)
        printf "branch: %s has %d conditional branches (at most %d)\n", fn, branches, max
    }
    /^[0-9a-f]+ <.*>:$/ { flush(); fn = $2; gsub(/[<>:]/, "", fn); branches = 0; next }
    /^ *[0-9a-f]+:\t/ {
      split($0, part, "\t"); insn = part[2]
      if (insn ~ /nop/) next  # padding; its operand is never accessed
      m = insn; sub(/ .*/, "", m)
      if (m == "lea") next    # address arithmetic, no access
      ops = insn; sub(/^[^ ]+ */, "", ops)
      if (m ~ /^j/ && m != "jmp" && m !~ /^jmp/) branches++
      if (m ~ /^(cmov|set)/) printf "cmov: %s: %s\n", fn, insn
      if (ops ~ /\((%[a-z0-9]+)?,%[a-z0-9]+/) printf "index: %s: %s\n", fn, insn
      if (m ~ /gather|scatter/) printf "index: %s: %s\n", fn, insn
      if (m ~ /^(v?pextr|v?extractps|v?movmsk|v?pmovmsk|v?ptest|vtest|kmov|kortest|ktest)/ ||
          m ~ /^(v?u?comis|v?pcmp|vcmp)/ ||
          (m ~ /^v?mov[dq]$/ && ops ~ /%[xyz]mm[0-9]+,%[re]?[a-z0-9]+$/ && ops !~ /mm[0-9]+$/))
        printf "transfer: %s: %s\n", fn, insn
    }
    END { flush() }'
)

if [ ${#expected[@]} -gt 0 ]; then
  printf '%s\n' "$report"
  missing=0
  for reason in "${expected[@]}"; do
    if ! grep -q "^$reason: " <<<"$report"; then
      echo "planted fault NOT reported: $reason"
      missing=1
    fi
  done
  [ $missing -eq 0 ] && echo "every planted fault reported"
  exit $missing
fi

if [ -n "$report" ]; then
  printf '%s\n' "$report"
  echo "ct audit of $object: FAILED"
  exit 1
fi
echo "ct audit of $object: no secret-dependent branch, index or transfer"
