#!/usr/bin/env bash
# Holds the 32-bit kernels' stack frames to the size that the block runs wipe
# after them (cipher/block_runs.cpp, WipeKernelStack): what GCC keeps in a
# kernel's frame (round-key words broadcast once per call, spilled state)
# is only wiped if the frame fits.
#
#   check_kernel_frames.sh <objdump> <max-bytes> <object>[|<object>...]...
# A frame is the constant of the prologue's `sub $N,%esp`, or the size passed
# in %eax to the stack probe (___chkstk_ms) for frames of a page or more, plus
# the alignment the prologue rounds %esp down by. Prints the largest frame
# of each object and fails when one exceeds <max-bytes>.
set -euo pipefail
objdump=$1
max=$2
shift 2
status=0
IFS='|' read -r -a objects <<<"$*"
for object in "${objects[@]}"; do
  # Only the first instructions of each function: the prologue.
  largest=$("$objdump" -dr --no-show-raw-insn "$object" | awk '
    function hex(s,    v, i) { v = 0; for (i = 3; i <= length(s); ++i) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1; return v }
    function flush() { if (name != "" && frame + align > best) { best = frame + align; where = name } }
    /^[0-9a-f]+ <.*>:$/ { flush(); name = $2; frame = 0; align = 0; probe = 0; n = 0; next }
    name == "" { next }
    { ++n }
    n > 16 { next }
    /mov +\$0x[0-9a-f]+,%eax/ { match($0, /\$0x[0-9a-f]+/); probe = hex(substr($0, RSTART + 1, RLENGTH - 1)) }
    /chkstk/ { frame = probe }
    /and +\$0xffffff[0-9a-f]+,%esp/ { match($0, /\$0x[0-9a-f]+/); align = 4294967296 - hex(substr($0, RSTART + 1, RLENGTH - 1)) }
    /sub +\$0x[0-9a-f]+,%esp/ { match($0, /\$0x[0-9a-f]+/); v = hex(substr($0, RSTART + 1, RLENGTH - 1)); if (v > frame) frame = v }
    END { flush(); printf "%d %s\n", best, where }')
  bytes=${largest%% *}
  echo "$(basename "$object"): largest frame $bytes bytes (${largest#* }), wiped: $max"
  if [ "$bytes" -gt "$max" ]; then
    echo "  a kernel's frame is larger than the stack the block runs wipe after it" >&2
    status=1
  fi
done
exit $status
