# shellcheck shell=bash
# runs: wine
# What the Windows tool tells its user that differs from Linux: a key on
# the command line stays visible for the whole run, and a disk that fills
# up part-way through a write is named as such, not "Success".
group_windows_messages() {
  random_file plain 100000
  run 0 "a key on the command line" encrypt "${ECB[@]}" -o by_hex plain &&
    { grep -q "stays visible to other users of this machine for the whole run" err ||
      fail "the --key-hex warning does not say Windows keeps it: $(cat err)"; }

  # A size limit cuts the first write short, as a disk filling up does:
  # the system's write succeeds with fewer bytes. SIGXFSZ is ignored so
  # that the write returns instead of ending the process.
  printf '%s\n' "$KEY" >key.txt
  local target status
  for target in file stdout; do
    status=0
    if [ "$target" = file ]; then
      (ulimit -f 40 && trap '' XFSZ && tool encrypt --mode ecb --key-file key.txt \
        --plugin "$ORV_PLUGIN" -o cut.enc plain) >out 2>err || status=$?
    else
      (ulimit -f 40 && trap '' XFSZ && tool encrypt --mode ecb --key-file key.txt \
        --plugin "$ORV_PLUGIN" plain >cut.out) 2>err || status=$?
    fi
    [ "$status" = 4 ] || fail "a write cut short ($target): exit $status, expected 4: $(cat err)"
    grep -qi "success\|error 0)" err && fail "a write cut short ($target) reads as success: $(cat err)"
    grep -qi "space\|too large\|full" err ||
      fail "a write cut short ($target) does not say why: $(cat err)"
  done
  [ -e cut.enc ] && fail "a write cut short left cut.enc"
  [ -z "$(part_files)" ] || fail "a write cut short left $(part_files)"
}
