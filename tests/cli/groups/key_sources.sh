# shellcheck shell=bash
# runs: linux wine-on-request
group_key_sources() {
  random_file plain 1000
  run 0 "hex key" encrypt "${CBC[@]}" -o by_hex plain || return
  printf '  %s\n\n' "$(echo "$KEY" | tr a-f A-F | sed 's/......../& /g')" >key.txt
  printf '%s\n' "$IV" >iv.txt
  chmod 600 key.txt  # a key file others may read is warned of (group habits)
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
  group_key_sources_random_iv
}

# --iv random: a fresh IV per run, written where --iv-out says with the care
# of an output file, and read back by --iv-file.
group_key_sources_random_iv() {
  local k=(--key-file key.txt --plugin "$ORV_PLUGIN")
  run 0 "--iv random" encrypt --mode cbc "${k[@]}" --iv random --iv-out first.iv -o first.enc plain ||
    return
  grep -qx '[0-9a-f]\{32\}' first.iv || fail "the IV file is not 32 hex digits: $(cat first.iv)"
  run 0 "decrypt with the written IV" decrypt --mode cbc "${k[@]}" --iv-file first.iv -o first.back \
    first.enc && cmp -s plain first.back || fail "the written IV does not decrypt the output"
  run 0 "--iv random again" encrypt --mode cbc "${k[@]}" --iv random --iv-out second.iv \
    -o second.enc plain || return
  cmp -s first.iv second.iv && fail "two runs wrote the same IV"
  cmp -s first.enc second.enc && fail "two runs under random IVs gave the same ciphertext"
  if [ -z "${ORV_RUNNER:-}" ]; then
    [ "$(stat -c %a first.iv)" = 600 ] || fail "a new IV file is not owner-only: $(stat -c %a first.iv)"
  fi

  # Refused before anything is read or made.
  local -a refusals=(
    "no --iv-out|encrypt --mode cbc --iv random -o x.enc plain"
    "--iv-out without --iv random|encrypt --mode cbc --iv $IV --iv-out x.iv -o x.enc plain"
    "--iv random to decrypt|decrypt --mode cbc --iv random --iv-out x.iv -o x.back first.enc"
    "--iv-out on the output|encrypt --mode cbc --iv random --iv-out x.enc -o x.enc plain"
    "--iv-out on standard output|encrypt --mode cbc --iv random --iv-out - -o x.enc plain"
    "an empty --iv-out|encrypt --mode cbc --iv random --iv-out= -o x.enc plain"
  )
  local line
  for line in "${refusals[@]}"; do
    local description arguments
    IFS='|' read -r description arguments <<<"$line"
    local -a args
    read -r -a args <<<"$arguments"
    run 2 "$description" "${args[@]}" "${k[@]}"
    if [ -e x.enc ] || [ -e x.iv ] || [ -e x.back ]; then fail "$description: made a file"; fi
    rm -f x.enc x.iv x.back
  done
  # A run that fails leaves no IV file behind, and an existing one as it was.
  printf 'kept\n' >kept.iv
  run 3 "a missing input" encrypt --mode cbc "${k[@]}" --iv random --iv-out kept.iv -o x.enc missing
  [ "$(cat kept.iv)" = kept ] || fail "a failed run replaced the IV file"
  run 5 "a refused input" encrypt --mode cbc "${k[@]}" --padding none --iv random --iv-out new.iv \
    -o x.enc plain
  [ -e new.iv ] && fail "a refused run left an IV file"
  [ -z "$(part_files)" ] || fail "a failed run left $(part_files)"
  key_sources_keygen
}

# keygen: random hex for --key-file, of the size asked, made as an output
# file (owner-only), never replacing a file without --force, never on a
# terminal without it.
key_sources_keygen() {
  local line bytes digits
  for line in "|64" "--bytes 16|32" "--bytes 24|48" "--bytes=32|64"; do
    IFS='|' read -r bytes digits <<<"$line"
    rm -f made.key
    # shellcheck disable=SC2086
    run 0 "keygen $bytes" keygen $bytes -o made.key || continue
    grep -qx "[0-9a-f]\{$digits\}" made.key && [ "$(size_of made.key)" = $((digits + 1)) ] ||
      fail "keygen $bytes: not $digits hex digits and a newline: $(cat made.key)"
  done
  [ "${runner[0]:-}" = wine ] || [ "$(stat -c %a made.key)" = 600 ] ||
    fail "a made key file is mode $(stat -c %a made.key)"
  run 0 "a made key encrypts" encrypt --mode ecb --key-file made.key --plugin "$ORV_PLUGIN" \
    -o made.enc plain && [ ! -s err ] || fail "a made key file: $(cat err)"
  run 0 "keygen to standard output" keygen --bytes 16 && grep -qx '[0-9a-f]\{32\}' out &&
    ! grep -qx "$(cat made.key)" out || fail "keygen to standard output: $(cat out)"
  local first
  first=$(cat made.key)
  run 4 "keygen over a file" keygen -o made.key &&
    { grep -q "will not replace" err || fail "keygen over a file: $(cat err)"; }
  [ "$(cat made.key)" = "$first" ] || fail "keygen replaced a key file without --force"
  run 0 "keygen --force over a file" keygen --force -o made.key &&
    [ "$(cat made.key)" != "$first" ] || fail "keygen --force did not replace the file"
  local size
  for size in 8 20 33 x; do
    run 2 "keygen --bytes $size" keygen --bytes "$size" -o bad.key
  done
  run 2 "keygen with an input" keygen -o bad.key plain
  [ ! -e bad.key ] || fail "a refused keygen made a file"
  if [ "${runner[0]:-}" != wine ] && have script; then
    : >no-input
    local status=0
    script -qec "$(printf '%q ' "$ORV_TOOL" keygen)" typescript >screen 2>&1 <no-input || status=$?
    grep -q "is a terminal" screen && ! grep -q '[0-9a-f]\{64\}' screen ||
      fail "keygen on a terminal: $(cat screen)"
  fi
}
