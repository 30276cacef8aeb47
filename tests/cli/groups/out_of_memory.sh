# shellcheck shell=bash
# runs: linux
# A run that finds no memory ends with the status the exit table gives for
# it (7) and a message, and like every failed run leaves an existing output
# as it was and no temporary file. The preloaded library
# (tests/cli/fail_allocation.cpp) fails the allocation of one size.
group_out_of_memory() {
  if ldd "$ORV_TOOL" | grep -q libasan; then
    echo "skipped: a failing allocation (the sanitizers' allocator cannot be replaced by a preload)"
    return
  fi
  random_file plain 200000
  printf '%s\n' "$KEY" >key.txt
  printf 'precious' >kept.enc
  # The tool's own buffer for a 64 KiB piece of input: 65536 bytes and the
  # terminating zero of its string.
  local status=0
  LD_PRELOAD="$ORV_FAIL_ALLOCATION" ORV_FAIL_ALLOCATION_SIZE=65537 \
    tool encrypt --mode ecb --key-file key.txt --plugin "$ORV_PLUGIN" -o kept.enc plain \
    >out 2>err || status=$?
  [ "$status" = 7 ] && grep -q "out of memory" err ||
    fail "no memory: exit $status, expected 7: $(cat err)"
  [ "$(cat kept.enc)" = precious ] || fail "no memory: the existing output was changed"
  [ -z "$(part_files)" ] || fail "no memory: left $(part_files)"
  # The same run with the library but no size: it is the allocation, not the
  # preload, that makes the run fail.
  status=0
  LD_PRELOAD="$ORV_FAIL_ALLOCATION" tool encrypt --mode ecb --key-file key.txt \
    --plugin "$ORV_PLUGIN" -o made.enc plain >out 2>err || status=$?
  [ "$status" = 0 ] || fail "with the library and no failing size: exit $status: $(cat err)"
}
