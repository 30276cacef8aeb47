# shellcheck shell=bash
# runs: linux wine-on-request
group_key_sources() {
  random_file plain 1000
  run 0 "hex key" encrypt "${CBC[@]}" -o by_hex plain || return
  printf '  %s\n\n' "$(echo "$KEY" | tr a-f A-F | sed 's/......../& /g')" >key.txt
  printf '%s\n' "$IV" >iv.txt
  run 0 "key file" encrypt --mode cbc --key-file key.txt --iv-file iv.txt --plugin "$ORV_PLUGIN" \
    -o by_file plain && cmp -s by_hex by_file || fail "key and IV files (upper case, spaced) differ from hex"
  [ -s err ] && fail "a key file gave a warning: $(cat err)"
  local status=0
  ORV_TEST_KEY="$KEY" tool encrypt --mode cbc --key-env ORV_TEST_KEY --iv "$IV" \
    --plugin "$ORV_PLUGIN" -o by_env plain 2>err || status=$?
  [ "$status" = 0 ] && cmp -s by_hex by_env || fail "key from environment differs from hex"
  [ -s err ] && fail "a key from the environment gave a warning: $(cat err)"
  run 0 "hex key" encrypt "${CBC[@]}" -o warned plain &&
    grep -q "visible to other users" err || fail "no warning for a key on the command line"

  # The built-in key and IV are the build's settings, byte 0 first.
  run 0 "default key" encrypt --mode cbc --default-key --default-iv --plugin "$ORV_PLUGIN" \
    -o by_default plain || return
  run 0 "explicit defaults" encrypt --mode cbc --key-hex "$ORV_DEFAULT_KEY_HEX" \
    --iv "$ORV_DEFAULT_IV_HEX" --plugin "$ORV_PLUGIN" -o by_explicit plain &&
    cmp -s by_default by_explicit || fail "--default-key/--default-iv are not the build's defaults"

  # Key lengths at both ends, and a key type that prepares both keys.
  local key
  for key in 5a 000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f; do
    run 0 "key of ${#key} digits" encrypt --mode ecb --key-hex "$key" --plugin "$ORV_PLUGIN" \
      -o short.out plain &&
      run 0 "decrypt, key of ${#key} digits" decrypt --mode ecb --key-hex "$key" \
        --plugin "$ORV_PLUGIN" -o short.back short.out && cmp -s plain short.back ||
      fail "round trip with a key of ${#key} hex digits"
  done
  run 0 "key type 2" encrypt "${CBC[@]}" --key-type 2 -o both plain && cmp -s by_hex both ||
    fail "--key-type 2 changed the ciphertext"
  run 0 "key type 2 decrypt" decrypt "${CBC[@]}" --key-type 2 -o both.back by_hex &&
    cmp -s plain both.back || fail "--key-type 2 decrypt failed"
}
