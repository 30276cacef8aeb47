#!/usr/bin/env bash
# Audits machine code for what a secret-dependent timing or cache footprint
# needs, following secrets through the listing of each function from its
# first instruction to its last, as a straight line:
#   - secret: every vector and (made from a vector) mask register; a
#     general-purpose register or stack slot that received one (a lane
#     moved out, converted, or spilled and reloaded), and anything computed
#     from it (mov, add, shl, lea...); in a kernel object also whatever is
#     loaded from memory other than the stack and constants, since a
#     kernel's data and keys come from there and only its pointers and
#     counts arrive in registers and stack arguments (with --module, for a
#     whole plug-in, whose other code reads its own public fields from
#     memory, only what comes from vectors);
#   - branch:  a conditional branch on flags set from a secret (including a
#              vector test, ptest or kortest, on data);
#   - cmov:    a conditional move or set on such flags;
#   - address: a memory operand, an indirect call or jump, formed from a
#              secret register (as base or index, directly or through lea);
#   - mask:    a masked memory access whose mask is a secret (an AVX-512
#              mask from data, the vector mask of vpmaskmov);
#   - gather:  a gather or scatter (its addresses are vector lanes);
#   - timed:   a division or a shift by a count held in a secret register.
# Unless --transfers-allowed (code that moves data into general-purpose
# registers by design: CBC encryption's BMI variant, a whole plug-in) also
#   - transfer: any move of a vector or mask into a general-purpose
#              register, and any vector test or compare into flags or a
#              mask, whether or not it reaches one of the above.
# Stack slots are followed by their offset from the stack pointer at the
# function's entry (push, pop, sub and add of the stack pointer counted) or
# from the frame pointer; a call forgets the registers it may change. A
# value carried round a loop's back edge, or through memory other than the
# stack, is not followed: the trace check runs the code itself.
#
#   audit_ct_instructions.sh <objdump> <file>... [--module] [--transfers-allowed]
#                            [--expect <reason>... | --expect-each <name>]
# A file argument may hold several files separated by '|'. With --expect,
# the audit must fail and report every reason given; with --expect-each, it
# must report something in every function whose name contains <name>: each
# shows it catching faults planted on purpose.
set -euo pipefail
# shellcheck source=tools/lib/planted_faults.sh
source "$(dirname "$0")/lib/planted_faults.sh"
objdump=$1
shift
files=()
kernel=1
strict=1
expected=()
expectEach=""
while [ $# -gt 0 ]; do
  case $1 in
    --module) kernel=0; strict=0; shift ;;
    --transfers-allowed) strict=0; shift ;;
    --expect) shift; expected=("$@"); break ;;
    --expect-each) expectEach=$2; shift 2 ;;
    --*) echo "unknown argument $1"; exit 2 ;;
    *) IFS='|' read -r -a some <<<"$1"; for f in "${some[@]}"; do [ -n "$f" ] && files+=("$f"); done; shift ;;
  esac
done
[ ${#files[@]} -gt 0 ] || { echo "no file to audit"; exit 2; }

audit() {
  "$objdump" -d -w --no-show-raw-insn "$1" | awk -v kernel="$kernel" -v strict="$strict" '
    function reset() {
      split("", T); split("", K); split("", S); flags = 0; delta = 0; framed = 0
    }
    # The register a name is part of: %eax, %ax, %al and %rax are all "a".
    function gpr(op,   r) {
      if (op !~ /^%/) return ""
      r = substr(op, 2)
      if (r ~ /^r[0-9]+[dwb]?$/) { sub(/[dwb]$/, "", r); return r }
      if (r ~ /^[re]?(ax|bx|cx|dx|si|di|bp|sp)$/) return substr(r, length(r) - 1)
      if (r ~ /^(al|ah|bl|bh|cl|ch|dl|dh)$/) return substr(r, 1, 1) "x"
      if (r ~ /^(sil|dil|bpl|spl)$/) return substr(r, 1, 2)
      return ""
    }
    function isVector(op) { return op ~ /^%[xyz]mm[0-9]+/ }
    function isMask(op) { return op ~ /^%k[0-7]$/ }
    function bytesOf(op, m) {
      if (op ~ /^%zmm/) return 64
      if (op ~ /^%ymm/) return 32
      if (op ~ /^%xmm/) return 16
      if (op ~ /^%r[0-9]+d$/ || op ~ /^%e/) return 4
      if (op ~ /^%r/) return 8
      if (op ~ /^%[a-d]x$|^%[sd]i$|^%[bs]p$|^%r[0-9]+w$/) return 2
      if (op ~ /^%/) return 1
      if (m ~ /q$/) return 8
      if (m ~ /w$/) return 2
      if (m ~ /b$/) return 1
      return 4
    }
    # Splits a memory operand into mBase, mIndex (register names, "" when
    # absent), mDisp; false for any other operand.
    function memory(op,   inner, n, p, d) {
      mBase = ""; mIndex = ""; mDisp = 0; mVectorIndex = 0
      if (op !~ /\(/) {
        if (op ~ /^(%[a-z]s:)?-?(0x)?[0-9a-f]+$/) { mDisp = 0; return 1 }  # an absolute address
        return 0
      }
      d = op; sub(/\(.*/, "", d); sub(/^%[a-z]s:/, "", d)
      mDisp = (d == "") ? 0 : number(d)
      inner = op; sub(/^[^(]*\(/, "", inner); sub(/\).*/, "", inner)
      n = split(inner, p, ",")
      if (n >= 1) mBase = p[1]
      if (n >= 2) { mIndex = p[2]; if (isVector(mIndex)) { mVectorIndex = 1; mIndex = "" } }
      return 1
    }
    function number(text,   negative, v, i, c) {
      negative = sub(/^-/, "", text)
      v = 0
      if (text ~ /^0x/) {
        text = substr(text, 3)
        for (i = 1; i <= length(text); ++i) v = v * 16 + index("0123456789abcdef", substr(text, i, 1)) - 1
      } else v = text + 0
      return negative ? -v : v
    }
    function stackKey() {
      if (gpr(mBase) == "sp" && mIndex == "") return "s" (mDisp + delta)
      if (gpr(mBase) == "bp" && framed && mIndex == "") return "b" mDisp
      return ""
    }
    function slotSecret(key, bytes,   i, at, kind) {
      kind = substr(key, 1, 1); at = substr(key, 2) + 0
      for (i = 0; i < bytes; ++i) if (S[kind (at + i)]) return 1
      return 0
    }
    function setSlot(key, bytes, secret,   i, at, kind) {
      kind = substr(key, 1, 1); at = substr(key, 2) + 0
      for (i = 0; i < bytes; ++i) S[kind (at + i)] = secret
    }
    # What reading an operand yields: secret or not. Memory operands are
    # checked as addresses by the caller.
    function secretOf(op, bytes,   r, key) {
      if (op ~ /^\$/) return 0
      if (isVector(op)) return 1
      if (isMask(op)) return K[op] + 0
      r = gpr(op)
      if (r != "") return T[r] + 0
      if (memory(op)) {
        key = stackKey()
        if (key != "") return slotSecret(key, bytes)
        if (mBase == "" || mBase == "%rip" || mBase ~ /^%[a-z]s$/) return 0
        return kernel ? 1 : 0
      }
      return 0
    }
    function report(reason) { printf "%s: %s: %s\n", reason, fn, insn }
    function secretRegister(name,   r) { r = gpr(name); return r != "" && T[r] }
    function checkAddress(op) {
      if (!memory(op)) return
      if (mVectorIndex) report("gather")
      if (secretRegister(mBase) || secretRegister(mIndex)) report("address")
    }
    function write(op, secret, bytes,   r, key) {
      r = gpr(op)
      if (r != "") { T[r] = secret; return }
      if (isMask(op)) { K[op] = secret; return }
      if (memory(op)) { key = stackKey(); if (key != "") setSlot(key, bytes, secret) }
    }
    function forgetCallerSaved() {
      T["a"] = 0; T["cx"] = 0; T["dx"] = 0; T["si"] = 0; T["di"] = 0
      T["r8"] = 0; T["r9"] = 0; T["r10"] = 0; T["r11"] = 0; flags = 0
    }

    /file format/ { word = ($NF ~ /64/) ? 8 : 4; next }
    /^[0-9a-f]+ <.*>:$/ { fn = $2; gsub(/[<>:]/, "", fn); reset(); next }
    /^ *[0-9a-f]+:\t/ {
      split($0, part, "\t"); insn = part[2]
      sub(/ *#.*/, "", insn); sub(/ <[^>]*>$/, "", insn)
      while (insn ~ /^(rep[a-z]* |lock |notrack |bnd |data16 |addr32 |[c-gs]s )/) sub(/^[a-z0-9]+ /, "", insn)
      m = insn; sub(/ .*/, "", m)
      if (m ~ /nop/) next
      rest = insn; sub(/^[^ ]+ */, "", rest)
      # Operands at top-level commas; {%kN} and {z} are taken off and kept.
      n = 0; depth = 0; cur = ""; maskOf = ""
      for (i = 1; i <= length(rest); ++i) {
        c = substr(rest, i, 1)
        if (c == "(") depth++
        if (c == ")") depth--
        if (c == "," && depth == 0) { op[++n] = cur; cur = "" } else if (c != " ") cur = cur c
      }
      if (cur != "") op[++n] = cur
      masked = 0
      for (i = 1; i <= n; ++i) {
        while (match(op[i], /\{%k[0-7]\}/)) {
          maskOf = substr(op[i], RSTART + 1, RLENGTH - 2); masked = K[maskOf] + 0
          op[i] = substr(op[i], 1, RSTART - 1) substr(op[i], RSTART + RLENGTH)
        }
        gsub(/\{z\}|\{sae\}|\{r[nudz]-sae\}|\{1to[0-9]+\}/, "", op[i])
      }
      dst = n > 0 ? op[n] : ""

      # Every memory operand but lea'"'"'s is an access.
      hasMemory = 0
      if (m != "lea") for (i = 1; i <= n; ++i) if (memory(op[i])) { checkAddress(op[i]); hasMemory = 1 }
      if (m ~ /gather|scatter/) report("gather")
      if (hasMemory && maskOf != "" && masked) report("mask")
      if (m ~ /maskmov/) report("mask")

      if (strict) {
        if (n >= 2 && (gpr(dst) != "" || isMask(dst)) && (isVector(op[1]) || isMask(op[1])) && m !~ /^k(and|or|xor|xnor|andn|not|shift|add|unpck)/)
          report("transfer")
        if (m ~ /^(v?ptest|vtestp|v?u?comis|kortest|ktest)/) report("transfer")
      }

      # Conditions.
      if (m ~ /^j/ && m !~ /^jmp/) { if (flags) report("branch"); next }
      if (m ~ /^(jmp|call)/) {
        if (n == 1 && op[1] ~ /^\*%/ && secretRegister(substr(op[1], 2))) report("address")
        if (m ~ /^call/) forgetCallerSaved()
        next
      }
      if (m ~ /^cmov/) { if (flags) report("cmov"); write(dst, secretOf(dst, 8) || secretOf(op[1], 8) || flags, 8); next }
      if (m ~ /^set/) { if (flags) report("cmov"); write(dst, flags, 1); next }

      # The stack pointer and the frame.
      if (m ~ /^push/) { pushed = secretOf(op[1], word); delta -= word; setSlot("s" delta, word, pushed); next }
      if (m ~ /^pop/) { write(op[1], slotSecret("s" delta, word), word); delta += word; next }
      if (gpr(dst) == "sp") {
        if (m ~ /^sub/ && op[1] ~ /^\$/) { delta -= number(substr(op[1], 2)); next }
        if (m ~ /^add/ && op[1] ~ /^\$/) { delta += number(substr(op[1], 2)); next }
        split("", S); delta = 0; next  # realigned or restored: the slots are lost
      }
      if (m ~ /^mov/ && gpr(op[1]) == "sp" && gpr(dst) == "bp") { framed = 1; next }
      if (m ~ /^leave/) { framed = 0; next }

      # Operand-timed operations on a secret.
      if (m ~ /^i?div/) { if (T["a"] || T["dx"] || secretOf(op[1], 8)) report("timed"); T["a"] = T["dx"] = T["a"] || T["dx"] || secretOf(op[1], 8); next }
      if (m ~ /^(sh|sa|ro|rc)[lr]/ && n == 2 && op[1] == "%cl" && T["cx"]) report("timed")
      if (m ~ /^(shlx|shrx|sarx)/ && secretOf(op[1], 4)) report("timed")

      # Flags from vectors and masks.
      if (m ~ /^(v?ptest|vtestp|v?u?comis)/) { flags = 1; next }
      if (m ~ /^(kortest|ktest)/) { flags = K[op[1]] || K[op[2]]; next }

      # Stores and moves: the destination takes the source.
      if (m ~ /^(mov|vmov|kmov|movz|movs|cvt|vcvt|v?pextr|v?extractps|v?movmsk|v?pmovmsk|vpmov[a-z]*2m|vpbroadcast|vbroadcast)/ && n == 2) {
        write(dst, secretOf(op[1], bytesOf(dst, m)) || (isVector(op[1])), bytesOf(op[1] ~ /^%/ ? op[1] : dst, m))
        next
      }
      if (m == "lea") {
        memory(op[1])
        write(dst, secretRegister(mBase) || secretRegister(mIndex), 8)
        next
      }
      if (m ~ /^xchg/) { a = secretOf(op[1], 8); b = secretOf(op[2], 8); write(op[1], b, 8); write(op[2], a, 8); next }
      if (m ~ /^(cltq|cqto|cltd|cdq|cwtl|cdqe|cqo)$/) { T["dx"] = T["a"]; next }
      if (m ~ /^(mul|imul)/ && n == 1) { T["a"] = T["dx"] = T["a"] || secretOf(op[1], 8); flags = T["a"]; next }
      if (m ~ /^k(xnor|xor|andn|sub)/ && n == 3 && op[1] == op[2]) { K[dst] = 0; next }
      if (m ~ /^(xor|sub|sbb|pxor|vpxor)/ && n == 2 && op[1] == op[2]) { write(dst, 0, bytesOf(dst, m)); flags = 0; next }
      if (m ~ /^(cmp|test|bt)/) { flags = secretOf(op[1], bytesOf(op[2], m)) || secretOf(op[n], bytesOf(op[1], m)); next }

      # Anything else computes its destination from all its operands (the
      # destination too, for two-operand forms), and sets the flags so.
      if (dst == "" || isVector(dst)) next
      s = masked
      for (i = 1; i <= n; ++i) if (i < n || n <= 2) s = s || secretOf(op[i], bytesOf(dst, m))
      if (n == 1) s = s || secretOf(dst, bytesOf(dst, m))
      write(dst, s, bytesOf(dst, m))
      if (!isMask(dst) && m !~ /^(rorx|shlx|shrx|sarx|not|bswap|pdep|pext|mulx)/) flags = s
    }'
}

report=$(for f in "${files[@]}"; do audit "$f"; done)
what="${files[*]}"

if [ -n "$expectEach" ]; then
  planted=$(for f in "${files[@]}"; do "$objdump" -d "$f"; done |
            awk -v n="$expectEach" '/^[0-9a-f]+ <.*>:$/ && index($2, n) { gsub(/[<>:]/, "", $2); print $2 }' |
            sort -u)
  # shellcheck disable=SC2086  # one function name a word
  require_every_planted_fault fault "$report" '^[a-z]*: %s: ' $planted
fi
if [ ${#expected[@]} -gt 0 ]; then
  require_every_planted_fault fault "$report" '^%s: ' "${expected[@]}"
fi

if [ -n "$report" ]; then
  printf '%s\n' "$report"
  echo "ct audit of $what: FAILED"
  exit 1
fi
echo "ct audit of $what: no secret reaches a branch, an address, a mask or a timed operand"
