# shellcheck shell=bash
# runs: linux
# Cipher blocks of a file, one per line.
blocks_of() { hex_of "$1" | sed 's/.\{32\}/&\n/g' | sed '/^$/d'; }

group_round_trips() {
  local mode padding size
  # Sizes around one block and around the tool's 64 KiB chunks, where a
  # block split across two calls of the class must still come out right.
  for mode in ecb cbc; do
    local -a args=("${ECB[@]}")
    [ "$mode" = cbc ] && args=("${CBC[@]}")
    for padding in pkcs7 none; do
      for size in 0 1 15 16 17 4096 65535 65536 65537 196613 196656; do
        if [ "$padding" = none ] && [ $((size % 16)) -ne 0 ]; then continue; fi
        local name="$mode/$padding/$size"
        random_file plain "$size"
        run 0 "$name encrypt" encrypt "${args[@]}" --padding "$padding" -o cipher plain || continue
        local expected=$size
        [ "$padding" = pkcs7 ] && expected=$((size / 16 * 16 + 16))
        [ "$(size_of cipher)" = "$expected" ] ||
          fail "$name: ciphertext is $(size_of cipher) bytes, expected $expected"
        if [ "$size" -ge 16 ] && cmp -s <(head -c 16 plain) <(head -c 16 cipher); then
          fail "$name: first block left unencrypted"
        fi
        run 0 "$name decrypt" decrypt "${args[@]}" --padding "$padding" -o back cipher || continue
        cmp -s plain back || fail "$name: round trip through files changed the data"
        # The same through standard input and output.
        local status=0
        tool encrypt "${args[@]}" --padding "$padding" <plain 2>err |
          tool decrypt "${args[@]}" --padding "$padding" >piped 2>>err || status=$?
        [ "$status" = 0 ] && cmp -s plain piped ||
          fail "$name: round trip through a pipe failed: $(head -c 300 err)"
      done
    done
  done

  # ECB shows equal plaintext blocks as equal ciphertext blocks; CBC must not.
  head -c 64 /dev/zero >zeros
  run 0 "ecb zeros" encrypt "${ECB[@]}" --padding none -o ecb.out zeros &&
    [ "$(blocks_of ecb.out | sort -u | wc -l)" = 1 ] || fail "ecb: equal blocks differ"
  run 0 "cbc zeros" encrypt "${CBC[@]}" --padding none -o cbc.out zeros &&
    [ "$(blocks_of cbc.out | sort -u | wc -l)" = 4 ] || fail "cbc: blocks not chained"
  # The IV takes part in CBC.
  run 0 "cbc other iv" encrypt --mode cbc --key-hex "$KEY" --iv "$KEY" --plugin "$ORV_PLUGIN" \
    --padding none -o cbc2.out zeros && ! cmp -s cbc.out cbc2.out || fail "cbc: IV ignored"
}
