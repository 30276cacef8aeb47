#!/usr/bin/env bash
# Behaviour tests of the orvserpent tool, run as a user runs it.
#   cli_test.sh <group>
# Groups: round_trips key_sources errors secrets progress plugin_and_info
# help interop. Environment (set by tests/cli/CMakeLists.txt):
#   ORV_TOOL         the tool
#   ORV_PLUGIN       the plug-in the tool should load
#   ORV_GCRYPT       the libgcrypt helper (interop only)
#   ORV_DOC          docs/interoperability.md (interop only)
#   ORV_DEFAULT_KEY_HEX, ORV_DEFAULT_IV_HEX   the build's built-in key and IV
#   ORV_WORK         an empty scratch directory of this group's own
#   ORV_RUNNER       optional command prefix, e.g. a Wine launcher
set -u

group=${1:?group}
work=${ORV_WORK:?}
rm -rf "$work" && mkdir -p "$work" || exit 1
cd "$work" || exit 1
unset ORVSERPENT_PLUGIN
read -r -a runner <<<"${ORV_RUNNER:-}"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

tool() { "${runner[@]}" "$ORV_TOOL" "$@"; }

hex_of() { od -An -tx1 -v "$1" | tr -d ' \n'; }
write_hex() { printf "$(printf '%s' "$1" | sed 's/../\\x&/g')" >"$2"; }
reverse_hex() { printf '%s' "$1" | sed 's/../&\n/g' | sed '/^$/d' | tac | tr -d '\n'; }
random_file() { head -c "$2" /dev/urandom >"$1"; }
size_of() { wc -c <"$1" | tr -d ' '; }

KEY=8f14e45fceea167a5a36dedd4bea2543
IV=c9f0f895fb98ab9159f51fd0297e236d
CBC=(--mode cbc --key-hex "$KEY" --iv "$IV" --plugin "$ORV_PLUGIN")
ECB=(--mode ecb --key-hex "$KEY" --plugin "$ORV_PLUGIN")

# run <expected-status> <description> <args...>: stdout to out, stderr to err.
run() {
  local expected=$1 description=$2
  shift 2
  local status=0
  tool "$@" >out 2>err || status=$?
  if [ "$status" != "$expected" ]; then
    fail "$description: exit $status, expected $expected; stderr: $(head -c 400 err)"
    return 1
  fi
  return 0
}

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
  run 0 "key type 7 decrypt" decrypt "${CBC[@]}" --key-type 7 -o both.back by_hex &&
    cmp -s plain both.back || fail "--key-type 7 decrypt failed"
}

# error_case <status> <message fragment> <args...>: the run fails as told and
# neither replaces the existing output nor leaves a temporary file behind.
error_case() {
  local expected=$1 fragment=$2
  shift 2
  printf 'precious' >precious.out
  if run "$expected" "$*" "$@"; then
    grep -qi -- "$fragment" err || fail "$*: message lacks '$fragment': $(cat err)"
  fi
  [ "$(cat precious.out)" = precious ] || fail "$*: the existing output was changed"
  local leftovers
  leftovers=$(find . -name '.*.part-*' | head -3)
  [ -z "$leftovers" ] || fail "$*: left $leftovers"
  find . -name '.*.part-*' -delete
  [ -s out ] && [ "$(size_of out)" -gt 0 ] && fail "$*: wrote to standard output"
  return 0
}

group_errors() {
  # Fixed data: a wrong key must fail the padding check on every run.
  printf 'one hundred bytes of plaintext, fixed so that the ciphertext is the same in every single run of it.' >plain
  head -c 64 /dev/zero >whole
  run 0 "make ciphertext" encrypt "${CBC[@]}" -o cipher plain || return
  run 0 "make unpadded ciphertext" encrypt "${CBC[@]}" --padding none -o cipher.none whole || return
  head -c 17 plain >odd
  : >empty
  mkdir adir
  local o=(-o precious.out)
  local p=(--plugin "$ORV_PLUGIN")

  # Bad command lines: status 2.
  error_case 2 "not hexadecimal" encrypt --mode ecb --key-hex 00zz "${p[@]}" "${o[@]}" plain
  error_case 2 "odd number" encrypt --mode ecb --key-hex 001 "${p[@]}" "${o[@]}" plain
  error_case 2 "1 to 32" encrypt --mode ecb --key-hex "$KEY$KEY$KEY" "${p[@]}" "${o[@]}" plain
  error_case 2 "empty" encrypt --mode ecb --key-hex "" "${p[@]}" "${o[@]}" plain
  error_case 2 "16 bytes" encrypt --mode cbc --key-hex "$KEY" --iv 00112233445566778899aabbccddee \
    "${p[@]}" "${o[@]}" plain
  error_case 2 "16 bytes" encrypt --mode cbc --key-hex "$KEY" --iv "${IV}00" "${p[@]}" "${o[@]}" plain
  error_case 2 "not hexadecimal" encrypt --mode cbc --key-hex "$KEY" --iv "x${IV:1}" "${p[@]}" "${o[@]}" plain
  error_case 2 "ECB takes no IV" encrypt --mode ecb --key-hex "$KEY" --iv "$IV" "${p[@]}" "${o[@]}" plain
  error_case 2 "CBC needs an IV" encrypt --mode cbc --key-hex "$KEY" "${p[@]}" "${o[@]}" plain
  error_case 2 "--mode" encrypt --key-hex "$KEY" "${p[@]}" "${o[@]}" plain
  error_case 2 "--mode must be" encrypt --mode ctr --key-hex "$KEY" "${p[@]}" "${o[@]}" plain
  error_case 2 "key is required" encrypt --mode ecb "${p[@]}" "${o[@]}" plain
  error_case 2 "one way only" encrypt --mode ecb --key-hex "$KEY" --default-key "${p[@]}" "${o[@]}" plain
  error_case 2 "--padding must be" encrypt "${ECB[@]}" --padding zero "${o[@]}" plain
  error_case 2 "unknown option" encrypt "${ECB[@]}" --colour "${o[@]}" plain
  error_case 2 "unknown command" scramble "${ECB[@]}" "${o[@]}" plain
  error_case 2 "prepares no encryption key" encrypt "${ECB[@]}" --key-type 1 "${o[@]}" plain
  error_case 2 "prepares no decryption key" decrypt "${ECB[@]}" --key-type 0 "${o[@]}" cipher
  error_case 2 "prepares no decryption key" decrypt "${ECB[@]}" --key-type -1 "${o[@]}" cipher
  run 2 "no arguments" && grep -q "^usage:" err || fail "no usage for no arguments"

  # Inputs that cannot be read: status 3.
  error_case 3 "cannot read no-such-file" encrypt "${ECB[@]}" "${o[@]}" no-such-file
  error_case 3 "directory" encrypt "${ECB[@]}" "${o[@]}" adir
  error_case 3 "cannot read key file" encrypt --mode ecb --key-file no-key "${p[@]}" "${o[@]}" plain
  error_case 3 "cannot read IV file" encrypt --mode cbc --key-hex "$KEY" --iv-file no-iv \
    "${p[@]}" "${o[@]}" plain
  error_case 3 "not set" encrypt --mode ecb --key-env ORV_TEST_UNSET_VARIABLE "${p[@]}" "${o[@]}" plain

  # Outputs that cannot be written: status 4.
  error_case 4 "cannot create" encrypt "${ECB[@]}" -o no-such-dir/out plain
  error_case 4 "cannot put the output in place" encrypt "${ECB[@]}" -o adir plain
  if [ -w /dev/full ]; then
    local full=0
    tool encrypt "${ECB[@]}" plain >/dev/full 2>err || full=$?
    [ "$full" = 4 ] && grep -q "cannot write standard output" err ||
      fail "full standard output: exit $full: $(cat err)"
  fi

  # Data the tool refuses: status 5, from files and from standard input.
  error_case 5 "not a whole number" encrypt "${ECB[@]}" --padding none "${o[@]}" odd
  error_case 5 "not a whole number" decrypt "${ECB[@]}" "${o[@]}" odd
  error_case 5 "not a whole number" decrypt "${ECB[@]}" --padding none "${o[@]}" odd
  error_case 5 "empty" decrypt "${ECB[@]}" "${o[@]}" empty
  error_case 5 "bad padding" decrypt --mode cbc --key-hex "${KEY%??}00" --iv "$IV" "${p[@]}" \
    "${o[@]}" cipher
  error_case 5 "bad padding" decrypt "${CBC[@]}" "${o[@]}" cipher.none
  local name
  for name in odd empty; do
    printf 'precious' >precious.out
    run 5 "stdin $name" decrypt "${ECB[@]}" "${o[@]}" <"$name"
    [ "$(cat precious.out)" = precious ] || fail "decrypt of $name from stdin changed the output"
  done
  printf 'precious' >precious.out
  run 5 "stdin odd, none" encrypt "${ECB[@]}" --padding none "${o[@]}" <odd
  [ "$(cat precious.out)" = precious ] || fail "encrypt of odd stdin changed the output"

  # The plug-in cannot be loaded: status 6, from the option and the variable.
  error_case 6 "cannot load the plug-in" encrypt --mode ecb --key-hex "$KEY" --plugin ./nothing.so \
    "${o[@]}" plain
  printf 'precious' >precious.out
  local status=0
  ORVSERPENT_PLUGIN=./nothing.so tool encrypt --mode ecb --key-hex "$KEY" "${o[@]}" plain \
    >out 2>err || status=$?
  [ "$status" = 6 ] && grep -q "nothing.so" err || fail "ORVSERPENT_PLUGIN not used: exit $status"
  [ "$(cat precious.out)" = precious ] || fail "a failed load changed the output"

  # A run that succeeds does replace an existing output.
  printf 'precious' >precious.out
  run 0 "replace output" encrypt "${ECB[@]}" -o precious.out plain &&
    [ "$(size_of precious.out)" = 112 ] || fail "a successful run did not replace the output"
}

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

# No bar when standard error is not a terminal; a bar when it is (through
# script(1), where that exists).
group_progress() {
  random_file big $((9 << 20))
  run 0 "big file, stderr a file" encrypt "${ECB[@]}" -o big.out big || return
  grep -q -e '%' -e '#' err && fail "progress drawn on a non-terminal: $(head -c 200 err)"
  if ! command -v script >/dev/null; then
    echo "script(1) not found: the terminal case is not checked"
  else
    printf '%s\n' "$KEY" >key.txt
    script -qec "$(printf '%q ' "${runner[@]}" "$ORV_TOOL" encrypt --mode ecb --key-file key.txt \
      --plugin "$ORV_PLUGIN" -o big.out big)" typescript >/dev/null 2>&1 </dev/null
    grep -q '100%' typescript || fail "no progress bar on a terminal: $(head -c 300 typescript)"
  fi
  random_file small 1000
  command -v script >/dev/null || return
  script -qec "$(printf '%q ' "$ORV_TOOL" encrypt --mode ecb --key-file key.txt \
    --plugin "$ORV_PLUGIN" -o small.out small)" typescript2 >/dev/null 2>&1 </dev/null
  grep -q '%' typescript2 && fail "progress bar for a small input"
}

group_plugin_and_info() {
  run 0 "info" info --plugin "$ORV_PLUGIN" || return
  local expected
  for expected in \
    "RegisterPluginVersion: 5" \
    'Class:              "Serpent"' \
    'Interface:          "IEncryptionAlgorithm"' \
    "Instance data:      [1-9][0-9]* bytes" \
    "Serpent(key as String,keyType as Integer,mode as Integer)" \
    "Serpent(key as String,keyType as Integer,mode as Integer,iv as String)" \
    "Encrypt(data as String) as String" \
    "Decrypt(data as String) as String" \
    "FinishEncrypt() as String" \
    "FinishDecrypt() as String" \
    "PaddingBlockSize() as Integer" \
    "PaddingBlockSize(): 16" \
    "no misuse seen"; do
    grep -q -- "$expected" out || fail "info lacks '$expected'"
  done
  [ "$(sed -n '/^Entries looked up/,/^RegisterPluginVersion/p' out | sed '1d;$d' | tr -d ' ' | tr '\n' ,)" \
    = "RegisterPluginVersion,REALBuildString,REALLockString,REALUnlockString,PluginRegisterClass," ] ||
    fail "info: lookups not listed in order: $(cat out)"
  # Without --plugin or the variable, the library beside the tool is used.
  run 0 "info, plug-in beside the tool" info && grep -q "OrvSerpent" out ||
    fail "the plug-in beside the tool was not found"
  local status=0
  ORVSERPENT_PLUGIN="$ORV_PLUGIN" tool info >out 2>err || status=$?
  [ "$status" = 0 ] && grep -qF "$ORV_PLUGIN" out || fail "ORVSERPENT_PLUGIN ignored by info"
  run 6 "info, missing plug-in" info --plugin ./nothing.so
}

group_help() {
  local command
  for command in "" "encrypt " "decrypt " "info "; do
    # shellcheck disable=SC2086
    run 0 "${command}--help" $command--help && grep -q "^usage: orvserpent ${command}" out ||
      fail "${command}--help: $(head -c 200 out)"
  done
  run 0 "encrypt --help" encrypt --help && grep -q -- "--key-env" out && grep -q -- "--padding" out ||
    fail "encrypt --help does not describe the key sources and padding"
}

# The worked example of docs/interoperability.md, checked three ways: the
# tool gives the documented ciphertext, libgcrypt with the byte order
# reversed as the document says gives it too, and the recipe decrypts it.
doc_value() { sed -n "s/^ *$1: *\([0-9a-f]*\) *$/\1/p" "$ORV_DOC" | head -1; }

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

case $group in
  round_trips | key_sources | errors | secrets | progress | plugin_and_info | help | interop)
    "group_$group" ;;
  *) echo "unknown group $group" >&2; exit 2 ;;
esac
if [ "$failures" -gt 0 ]; then
  echo "$group: $failures failure(s)" >&2
  exit 1
fi
echo "$group: ok"
