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
    # A key given where a name belongs, or glued to its option.
    "encrypt --mode ecb --key-env $secret plain"
    "encrypt --mode ecb --key-file $secret plain"
    "encrypt --mode ecb --key-file key.txt $secret"
    "encrypt --mode cbc --key-file key.txt --iv-file $secret_iv plain"
    "encrypt --mode ecb --key-hex$secret plain"
    "encrypt --mode cbc --key-file key.txt --iv$secret_iv plain"
    "encrypt --mode cbc --key-file key.txt --iv-file$secret_iv plain"
    "$secret --mode ecb --key-file key.txt plain"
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
  group_secrets_in_the_process
}

# secret_shows <pid> <text>: the text is in the process's command line or
# environment, as other users (the command line) or root (both) read them.
secret_shows() {
  { tr '\0' '\n' <"/proc/$1/cmdline"; tr '\0' '\n' <"/proc/$1/environ"; } 2>/dev/null |
    grep -q -- "$2"
}

# The key and the IV leave the process's command line and the key's variable
# its environment once read: a run waiting for its input (a FIFO) shows
# neither. Linux only: Windows keeps a command line as given.
group_secrets_in_the_process() {
  if [ -n "${ORV_RUNNER:-}" ]; then
    echo "skipped: blanking the command line (Windows cannot)"
    return
  fi
  local key=5d41402abc4b2a76b9719d911017c592 iv=7215ee9c7d9dc229d2921a40e899ec5f
  mkfifo waiting
  printf '%s\n' "$iv" >"iv-$iv"
  local -a cases=(
    "--key-hex $key --iv $iv"
    "--key-hex=$key --iv=$iv"
    "--key-env ORV_WAITING_KEY --iv $iv"
    "--key-env K$key --iv-file iv-$iv"
  )
  local line
  for line in "${cases[@]}"; do
    local -a args
    read -r -a args <<<"$line"
    # The variable only where the tool is to take it: elsewhere it is a copy.
    # A name that holds the key (a file's, a variable's) is blanked too.
    local -a variables=()
    [[ "$line" == *"--key-env ORV_WAITING_KEY"* ]] && variables=("ORV_WAITING_KEY=$key")
    [[ "$line" == *"--key-env K$key"* ]] && variables=("K$key=$key")
    env "${variables[@]}" "$ORV_TOOL" encrypt --mode cbc "${args[@]}" \
      -q --plugin "$ORV_PLUGIN" -o waited.enc waiting >out 2>err &
    local pid=$! i shown=yes
    for i in $(seq 100); do
      if ! secret_shows "$pid" "${key:0:12}" && ! secret_shows "$pid" "${iv:0:12}"; then
        shown=no
        break
      fi
      sleep 0.05
    done
    [ -r "/proc/$pid/environ" ] ||
      echo "note: /proc/$pid/environ cannot be read here; the command line alone was checked"
    [ "$shown" = no ] || fail "$line: the process still shows the key or the IV"
    # Input at last (empty): the run ends.
    : >waiting
    wait "$pid" || fail "$line: exit $?: $(cat err)"
  done
  rm -f waiting
}
