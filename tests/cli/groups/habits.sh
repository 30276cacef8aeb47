# shellcheck shell=bash
# runs: linux
# What users of other encryption tools expect of a command line.
group_habits() {
  run 0 "--version" --version --plugin "$ORV_PLUGIN" &&
    grep -q "^orvserpent [0-9][0-9.]*$" out && grep -qF "plug-in: $ORV_PLUGIN" out ||
    fail "--version: $(cat out)"
  run 0 "--version, no plug-in" --version --plugin ./nothing.so &&
    grep -q "cannot be loaded" out || fail "--version without a plug-in: $(cat out)"

  random_file plain 1000
  run 0 "hex key" encrypt "${ECB[@]}" -q -o by_hex plain || return
  [ -s err ] && fail "--quiet still warned: $(cat err)"
  local status=0
  printf '%s\n' "$KEY" | tool encrypt --mode ecb --key-file - --plugin "$ORV_PLUGIN" \
    -o by_stdin plain 2>err || status=$?
  [ "$status" = 0 ] && cmp -s by_hex by_stdin || fail "--key-file -: exit $status: $(cat err)"
  printf '%s\n' "$IV" >iv.txt
  status=0
  printf '%s\n' "$KEY" | tool encrypt --mode cbc --key-file - --iv-file - --plugin "$ORV_PLUGIN" \
    plain >out 2>err || status=$?
  [ "$status" = 2 ] && grep -q "not both" err || fail "key and IV both from stdin: exit $status"
  status=0
  printf '%s\n' "$KEY" | tool encrypt --mode ecb --key-file - --plugin "$ORV_PLUGIN" \
    -o from_stdin >out 2>err || status=$?
  [ "$status" = 2 ] && grep -q "give the data as a file" err ||
    fail "key and data both from stdin: exit $status: $(cat err)"
  # "--" ends the options: a file whose name starts with '-' is data.
  cp plain ./-q
  run 0 "an input named -q after --" encrypt "${ECB[@]}" -o dashed -- -q && cmp -s dashed by_hex ||
    fail "-- did not end the options"
  run 2 "a second input after --" encrypt "${ECB[@]}" -o dashed -- -q plain
  cp plain ./--mode
  run 0 "an input named --mode after --" encrypt "${ECB[@]}" -o dashed2 -- --mode &&
    cmp -s dashed2 by_hex || fail "-- did not end the options before --mode"
  habits_key_file_exposure
  # --plugin before the command, as with the other commands' options.
  run 0 "--plugin before --version" --plugin "$ORV_PLUGIN" --version &&
    grep -qF "plug-in: $ORV_PLUGIN" out || fail "--plugin X --version: $(cat out err)"
  run 0 "--plugin before info" --plugin="$ORV_PLUGIN" info || true
  if ! is_root; then
    printf '%s\n' "$KEY" >locked.key && chmod 000 locked.key
    run 3 "unreadable key file" encrypt --mode ecb --key-file locked.key --plugin "$ORV_PLUGIN" \
      -o x plain && { grep -q "cannot read the key file (--key-file): Permission denied" err ||
      fail "unreadable key file: $(cat err)"; }
  elif have runuser && id nobody >id.out 2>&1; then
    mkdir -m 755 keys && printf '%s\n' "$KEY" >keys/locked.key && chmod 600 keys/locked.key
    mkdir -m 777 theirs
    status=0
    runuser -u nobody -- "${runner[@]}" "$ORV_TOOL" encrypt --mode ecb --key-file keys/locked.key \
      --plugin "$ORV_PLUGIN" -o theirs/x plain >out 2>err || status=$?
    [ "$status" = 3 ] && grep -q "cannot read the key file (--key-file): Permission denied" err ||
      fail "unreadable key file: exit $status: $(cat err)"
  else
    echo "skipped: an unreadable key file (needs runuser and the user nobody)"
  fi
}

# A key file its group or others may read, or another user's (who could
# change the key), is warned of as ssh and gpg do; -q keeps quiet.
habits_key_file_exposure() {
  printf '%s\n' "$KEY" >exposed.key
  local mode
  for mode in 600 400 640 604 644 660; do
    chmod "$mode" exposed.key
    run 0 "key file mode $mode" encrypt --mode ecb --key-file exposed.key --plugin "$ORV_PLUGIN" \
      -o exposed.enc plain || continue
    if [ "$mode" = 600 ] || [ "$mode" = 400 ]; then
      [ -s err ] && fail "key file mode $mode: warned: $(cat err)"
    else
      grep -q "warning: the key file (--key-file) is mode 0$mode" err ||
        fail "key file mode $mode: no warning: $(cat err)"
    fi
  done
  run 0 "key file mode 644, quiet" encrypt --mode ecb --key-file exposed.key -q \
    --plugin "$ORV_PLUGIN" -o exposed.enc plain && [ ! -s err ] || fail "-q still warned: $(cat err)"
  if is_root && id nobody >id.out 2>&1; then
    chmod 600 exposed.key && chown nobody exposed.key
    run 0 "another user's key file" encrypt --mode ecb --key-file exposed.key \
      --plugin "$ORV_PLUGIN" -o exposed.enc plain &&
      { grep -q "belongs to another user (uid $(id -u nobody))" err ||
        fail "another user's key file: no warning: $(cat err)"; }
  else
    echo "skipped: another user's key file (needs root and the user nobody)"
  fi
}
