# shellcheck shell=bash
# runs: linux wine-on-request
group_secrets() {
  local secret=d41d8cd98f00b204e9800998ecf8427e secret_iv=0cc175b9c0f1b6a831c399e269772661
  local upper
  upper=$(echo "$secret" | tr a-f A-F)
  printf '%s\n' "$secret" >key.txt
  random_file plain 50
  local -a runs=(
    "encrypt --mode cbc --key-hex $secret --iv $secret_iv -o c plain"
    "encrypt --mode cbc --key-file key.txt --iv $secret_iv -o c plain"
    "decrypt --mode cbc --key-hex $secret --iv $secret_iv -o p c"
    "decrypt --mode ecb --key-hex $secret -o p c"
    "encrypt --mode cbc --key-hex ${secret}z --iv $secret_iv plain"
    "encrypt --mode cbc --key-hex $secret$secret$secret --iv $secret_iv plain"
    "encrypt --mode cbc --key-hex $secret --iv ${secret_iv}00 plain"
    "encrypt --mode ecb --key-hex $secret --padding none plain"
    "encrypt --mode ecb --key-hex $secret stray-$secret plain"
    "encrypt --mode ecb --key-hex $secret --plugin ./nothing.so plain"
    "encrypt --mode ecb --key-file key.txt no-such-file"
  )
  local line
  for line in "${runs[@]}"; do
    local -a args
    read -r -a args <<<"$line"
    [[ " ${args[*]} " == *" --plugin "* ]] || args+=(--plugin "$ORV_PLUGIN")
    tool "${args[@]}" >out 2>err
    # Standard output holds ciphertext or plaintext at most; a key may show
    # up only in the messages, and must not.
    if grep -qi -e "$secret" -e "${secret:0:12}" -e "$secret_iv" err; then
      fail "secret in the messages of: $line: $(cat err)"
    fi
    if grep -q "$secret" <(hex_of out) || grep -q -e "$secret" -e "$upper" out; then
      fail "key bytes on standard output of: $line"
    fi
  done
  tool info --plugin "$ORV_PLUGIN" >out 2>err
  grep -qi -e "$(echo "$ORV_DEFAULT_KEY_HEX" | tr A-F a-f)" -e "$ORV_DEFAULT_KEY_HEX" out err &&
    fail "info shows the built-in key"
}
