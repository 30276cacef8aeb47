# shellcheck shell=bash
# runs: linux
# The worked example of docs/interoperability.md, checked three ways: the
# tool gives the documented ciphertext, libgcrypt with the byte order
# reversed as the document says gives it too, and the recipe decrypts it.

group_interop() {
  local key iv plain cipher lib_key lib_iv
  key=$(doc_value "key, class order")
  iv=$(doc_value "IV, class order")
  lib_key=$(doc_value "key, library order")
  lib_iv=$(doc_value "IV, library order")
  plain=$(doc_value "plaintext")
  cipher=$(doc_value "ciphertext")
  for value in key iv lib_key lib_iv plain cipher; do
    [ -n "${!value}" ] || { fail "worked example: no $value in $ORV_DOC"; return; }
  done
  [ "$(reverse_hex "$key")" = "$lib_key" ] && [ "$(reverse_hex "$iv")" = "$lib_iv" ] ||
    fail "worked example: library order is not the class order reversed"
  [ ${#key} = 32 ] && [ ${#iv} = 32 ] || fail "worked example: key and IV must be 16 bytes"
  write_hex "$plain" plain
  run 0 "example through the tool" encrypt --mode cbc --padding none --key-hex "$key" --iv "$iv" \
    --plugin "$ORV_PLUGIN" -o tool.out plain &&
    [ "$(hex_of tool.out)" = "$cipher" ] || fail "the tool does not give the documented ciphertext"
  "$ORV_GCRYPT" cbc encrypt "$lib_key" "$lib_iv" <plain >gcrypt.out &&
    [ "$(hex_of gcrypt.out)" = "$cipher" ] || fail "libgcrypt does not give the documented ciphertext"
  "$ORV_GCRYPT" cbc encrypt "$key" "$iv" <plain >unreversed.out
  [ "$(hex_of unreversed.out)" != "$cipher" ] || fail "byte order made no difference"
  # The recipe: the key in a file, the IV as hex, no padding.
  printf '%s\n' "$key" >key.hex
  write_hex "$cipher" from_host.bin
  run 0 "recipe" decrypt --mode cbc --padding none --key-file key.hex --iv "$iv" \
    --plugin "$ORV_PLUGIN" -o recovered.bin from_host.bin && cmp -s recovered.bin plain ||
    fail "the recipe does not recover the plaintext"

  # Beyond the example: many chunks, each key length libgcrypt handles, both
  # modes, with the tool's PKCS#7 padding matching padding done by hand.
  random_file data 200005
  cp data padded
  for _ in $(seq 11); do printf '\x0b' >>padded; done  # 200005 = 12500 blocks + 5
  local k
  for k in "$KEY" "${KEY}0011223344556677" "$KEY$KEY"; do
    for mode in ecb cbc; do
      local -a ivargs=() libiv=()
      [ "$mode" = cbc ] && ivargs=(--iv "$IV") && libiv=("$(reverse_hex "$IV")")
      run 0 "tool $mode, ${#k}-digit key" encrypt --mode "$mode" --key-hex "$k" "${ivargs[@]}" \
        --plugin "$ORV_PLUGIN" -o ours data || continue
      "$ORV_GCRYPT" "$mode" encrypt "$(reverse_hex "$k")" "${libiv[@]}" <padded >theirs
      cmp -s ours theirs || fail "$mode with a ${#k}-digit key differs from libgcrypt"
    done
  done
}
