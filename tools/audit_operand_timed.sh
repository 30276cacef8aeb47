#!/usr/bin/env bash
# Lists the instructions of a binary whose time can depend on their
# operands' values, which no trace of addresses and branches sees:
#   fp           floating-point arithmetic and conversions (subnormals take
#                longer on many cores), SSE/AVX scalar and packed, FMA, x87;
#   pdep-pext    pdep, pext (microcoded, operand-timed on AMD before Zen 3);
#   div          div, idiv (early exit on the dividend's size);
#   mul          mul, imul (early exit on some low-power cores);
#   shift-count  shifts and rotates by a count in a register (%cl, shlx,
#                sarx, shrx, per-lane vector counts, an xmm count).
# Each use must be one the table below allows by function name, with the
# reason its operands are public; any other fails the check.
#
#   audit_operand_timed.sh <objdump> <binary> [--objects "<o1>|<o2>..."]
#                          [--expect <class>...]
# A stripped binary (the DLL) names no functions: with --objects, each of
# its uses must match, by instruction text, an allowed use in the objects
# it is linked from. With --expect the check must fail and report every
# class given: this shows it catching instructions planted on purpose.
set -euo pipefail
# shellcheck source=tools/lib/planted_faults.sh
source "$(dirname "$0")/lib/planted_faults.sh"
objdump=$1
binary=$2
shift 2
objects=""
expected=()
while [ $# -gt 0 ]; do
  case $1 in
    --objects) objects=$2; shift 2 ;;
    --expect) shift; expected=("$@"); break ;;
    *) echo "unknown argument $1"; exit 2 ;;
  esac
done

# function (a part of its mangled name) | class | why the operands are public
allowed='
HexToWords|shift-count|shifts by the bit length modulo 32, public
ScheduleEPKji|shift-count|the padding mask, shifted by the key length in bits, public
CbcEncryptBlocksBmi|shift-count|shlx by the constant 7 (the linear transformation: x << 7), kept in a register
EncryptInPasses|mul|the block count divided by the step width (a multiply by its reciprocal)
VectorTurnRounds|mul|the block count divided by the step width of three groups taking turns (a multiply by its reciprocal)
'

# "<function>\t<class>\t<instruction>" per operand-timed instruction.
list() {
  "$objdump" -d -w --no-show-raw-insn "$1" | awk '
    /^[0-9a-f]+ <.*>:$/ { fn = $2; gsub(/[<>:]/, "", fn); next }
    /^ *[0-9a-f]+:\t/ {
      split($0, part, "\t"); insn = part[2]
      sub(/ *#.*/, "", insn); sub(/ <[^>]*>$/, "", insn)
      m = insn; sub(/ .*/, "", m)
      ops = insn; sub(/^[^ ]+ */, "", ops)
      class = ""
      if (m ~ /^v?(add|sub|mul|div|sqrt|rcp|rsqrt|min|max|round|dp|hadd|hsub|addsub)(ss|sd|ps|pd|sh|ph)$/ ||
          m ~ /^v?cvt/ || m ~ /^vf(n?m(add|sub)|maddsub|msubadd)/ || m ~ /^vrcp|^vrsqrt|^vscalef|^vgetexp|^vgetmant|^vreduce|^vrndscale|^vfixupimm|^vrange/ ||
          m ~ /^f(add|sub|subr|mul|div|divr|sqrt|prem|prem1|scale|sin|cos|sincos|tan|atan|patan|yl2x|yl2xp1|2xm1|rndint|xtract)p?[sl]?$/ ||
          m ~ /^fi(add|sub|subr|mul|div|divr)[sl]?$/)
        class = "fp"
      else if (m ~ /^(pdep|pext)[lq]?$/) class = "pdep-pext"
      else if (m ~ /^i?div[bwlq]?$/) class = "div"
      else if (m ~ /^i?mul[bwlq]?$/ || m ~ /^mulx[lq]?$/) class = "mul"
      else if (m ~ /^(shl|shr|sal|sar|rol|ror|rcl|rcr)[bwlq]?$/ && ops ~ /^%cl,/) class = "shift-count"
      else if (m ~ /^sh[lr]d[wlq]?$/ && ops ~ /^%cl,/) class = "shift-count"
      else if (m ~ /^(shlx|shrx|sarx)[lq]?$/) class = "shift-count"
      else if (m ~ /^vp(sllv|srlv|srav|rolv|rorv|shldv|shrdv)[wdq]$/) class = "shift-count"
      else if (m ~ /^v?ps(ll|rl|ra)[wdq]$/ && ops !~ /^\$/) class = "shift-count"
      if (class != "") printf "%s\t%s\t%s\n", fn, class, insn
    }'
}

# Keeps the uses the table allows, or (with "denied") those it does not.
filter() {
  awk -F'\t' -v want="$1" -v table="$allowed" '
    BEGIN {
      n = split(table, rows, "\n")
      for (i = 1; i <= n; ++i) {
        if (split(rows[i], f, "|") < 2) continue
        fnPart[++count] = f[1]; classOf[count] = f[2]
      }
    }
    {
      ok = 0
      for (i = 1; i <= count; ++i) if (index($1, fnPart[i]) && $2 == classOf[i]) ok = 1
      if ((want == "allowed") == ok) print
    }'
}

uses=$(list "$binary")
if [ -n "$objects" ]; then
  # A stripped binary: its uses by instruction text against the objects'
  # allowed uses. Relocated operands (absolute addresses) differ between an
  # object and the image, so only register and stack operands match.
  IFS='|' read -r -a objectFiles <<<"$objects"
  allowedUses=$(for o in "${objectFiles[@]}"; do [ -n "$o" ] && list "$o"; done | filter allowed)
  report=$(
    awk -F'\t' '
      NR == FNR { key = $2 "\t" $3; free[key]++; owner[key] = $1; next }
      {
        key = $2 "\t" $3
        if (free[key] > 0) { free[key]--; next }
        printf "%s: %s (no allowed use of its objects has this instruction)\n", $2, $3
      }' <(printf '%s\n' "$allowedUses" | grep . || true) <(printf '%s\n' "$uses" | grep . || true)
  )
else
  report=$(printf '%s\n' "$uses" | grep . | filter denied | awk -F'\t' '{ printf "%s: %s: %s\n", $2, $1, $3 }' || true)
fi

echo "operand-timed instructions in $binary:"
if [ -n "$uses" ]; then
  printf '%s\n' "$uses" | awk -F'\t' '{ printf "  %-12s %s  (%s)\n", $2, $3, $1 }'
else
  echo "  none"
fi

if [ ${#expected[@]} -gt 0 ]; then
  require_every_planted_fault instruction "$report" '^%s: ' "${expected[@]}"
fi

if [ -n "$report" ]; then
  printf '%s\n' "$report"
  echo "operand-timed instructions outside the allowed uses: FAILED"
  exit 1
fi
echo "every operand-timed instruction is an allowed use"
