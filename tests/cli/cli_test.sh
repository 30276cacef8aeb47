#!/usr/bin/env bash
# Behaviour tests of the orvserpent tool, run as a user runs it.
#   cli_test.sh <group>
# Groups: round_trips key_sources errors secrets progress plugin_and_info
# help interop output_targets interrupt habits doc_gcrypt_example, and
# windows_output for the Windows tool under Wine. Environment (set by
# tests/cli/CMakeLists.txt):
#   ORV_TOOL         the tool
#   ORV_PLUGIN       the plug-in the tool should load
#   ORV_GCRYPT       the libgcrypt helper (interop only)
#   ORV_DOC          docs/interoperability.md (interop, doc_gcrypt_example)
#   ORV_CC           a C compiler (doc_gcrypt_example)
#   ORV_DEFAULT_KEY_HEX, ORV_DEFAULT_IV_HEX   the build's built-in key and IV
#   ORV_WORK         an empty scratch directory of this group's own
#   ORV_RUNNER       optional command prefix, e.g. a Wine launcher
# Everything a test makes (files, FIFOs, device nodes, links) is made in
# ORV_WORK; nothing outside it is ever written.
set -u

group=${1:?group}
work=${ORV_WORK:?}
rm -rf "$work" && mkdir -p "$work" || exit 1
cd "$work" || exit 1
unset ORVSERPENT_PLUGIN
read -r -a runner <<<"${ORV_RUNNER:-}"
# Under Wine, one wine server serves the whole group: left to itself it exits
# when its last client goes (and the interruption cases end clients abruptly),
# and a program starting at that moment fails with "wine client error". The
# Wine groups run alone (RUN_SERIAL), so the server is this group's to end.
if [ "${runner[0]:-}" = wine ] && [ -d "${WINEPREFIX:-}" ]; then
  wineserver -p
  trap 'wineserver -k 2>/dev/null || true' EXIT
fi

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
is_root() { [ "$(id -u)" = 0 ]; }
have() { [ -n "$(command -v "$1")" ]; }
part_files() { find . -name '.*.part-*' | head -3; }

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
  run 0 "key type 2 decrypt" decrypt "${CBC[@]}" --key-type 2 -o both.back by_hex &&
    cmp -s plain both.back || fail "--key-type 2 decrypt failed"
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
  local key_type
  for key_type in -1 3 7 x ""; do
    error_case 2 "must be 0 (encryption key), 1 (decryption key) or 2" decrypt "${ECB[@]}" \
      --key-type "$key_type" "${o[@]}" cipher
  done
  run 2 "no arguments" && grep -q "^usage:" err || fail "no usage for no arguments"

  # Inputs that cannot be read: status 3.
  error_case 3 "cannot read no-such-file" encrypt "${ECB[@]}" "${o[@]}" no-such-file
  error_case 3 "directory" encrypt "${ECB[@]}" "${o[@]}" adir
  error_case 3 "cannot read key file no-key: No such file" encrypt --mode ecb --key-file no-key \
    "${p[@]}" "${o[@]}" plain
  error_case 3 "cannot read key file adir: it is a directory" encrypt --mode ecb --key-file adir \
    "${p[@]}" "${o[@]}" plain
  error_case 3 "cannot read IV file" encrypt --mode cbc --key-hex "$KEY" --iv-file no-iv \
    "${p[@]}" "${o[@]}" plain
  error_case 3 "not set" encrypt --mode ecb --key-env ORV_TEST_UNSET_VARIABLE "${p[@]}" "${o[@]}" plain

  # Outputs that cannot be written: status 4.
  error_case 4 "cannot create" encrypt "${ECB[@]}" -o no-such-dir/out plain
  error_case 4 "cannot write adir: it is a directory" encrypt "${ECB[@]}" -o adir plain
  # A full device as standard output: a node of the test's own.
  if is_root && mknod full c 1 7 2>mknod.err; then
    local full=0
    tool encrypt "${ECB[@]}" plain >full 2>err || full=$?
    [ "$full" = 4 ] && grep -q "cannot write standard output: [A-Z]" err ||
      fail "full standard output: exit $full: $(cat err)"
    [ -c full ] || fail "the full device node is no longer a device"
    rm -f full
  else
    echo "skipped: a full standard output (needs root to make a device node here)"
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

  # Sizes in messages: one byte is "1 byte".
  head -c 1 plain >one
  error_case 5 "the input is 1 byte," decrypt "${ECB[@]}" "${o[@]}" one
  error_case 5 "the last 1 byte unencrypted" encrypt "${ECB[@]}" --padding none "${o[@]}" odd
  error_case 2 "not 1 byte" encrypt --mode cbc --key-hex "$KEY" --iv 00 "${p[@]}" "${o[@]}" plain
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

# on_terminal <output-file> <args...>: the tool under script(1), so that its
# standard output and error are a terminal; what it drew goes to the file
# (script's own standard output, not its typescript, which adds lines of
# its own). Returns the tool's exit status.
on_terminal() {
  local screen=$1
  shift
  : >no-input
  script -qec "$(printf '%q ' "${runner[@]}" "$ORV_TOOL" "$@")" typescript >"$screen" 2>&1 <no-input
}

# The bar: drawn on a terminal only, for big inputs only, with rate and time
# left; for a redirected standard input too (its size is known); bytes and
# rate without a percentage on a pipe; never with --quiet.
group_progress() {
  random_file big $((9 << 20))
  printf '%s\n' "$KEY" >key.txt
  local -a keyed=(--mode ecb --key-file key.txt --plugin "$ORV_PLUGIN")
  run 0 "big file, stderr a file" encrypt "${keyed[@]}" -o big.out big || return
  grep -q -e '%' -e '#' -e 'MiB' err && fail "progress drawn on a non-terminal: $(head -c 200 err)"
  if ! have script; then
    echo "skipped: the terminal cases (script(1) not found)"
    return
  fi
  random_file small 1000
  # name | input as the shell gives it | what the screen must show | must not
  local -a cases=(
    "file|big|100%|"
    "file, rate and time left|big|MiB/s.*left|"
    "redirected standard input|<big|100%|"
    "pipe|PIPE|MiB/s|%"
    "small file|small||MiB"
    "quiet|-q big||MiB"
  )
  local line name input want reject
  for line in "${cases[@]}"; do
    IFS='|' read -r name input want reject <<<"$line"
    local status=0
    case $input in
      PIPE)
        script -qec "cat big | $(printf '%q ' "${runner[@]}" "$ORV_TOOL" encrypt "${keyed[@]}" \
          -o bar.out)" typescript >screen 2>&1 <key.txt || status=$? ;;
      "<big")
        script -qec "$(printf '%q ' "${runner[@]}" "$ORV_TOOL" encrypt "${keyed[@]}" \
          -o bar.out) <big" typescript >screen 2>&1 <key.txt || status=$? ;;
      *)
        # shellcheck disable=SC2086
        on_terminal screen encrypt "${keyed[@]}" -o bar.out $input || status=$? ;;
    esac
    [ "$status" = 0 ] || fail "progress, $name: exit $status: $(head -c 300 screen)"
    if [ -n "$want" ] && ! grep -qa -- "$want" screen; then
      fail "progress, $name: no '$want' on the screen: $(head -c 300 screen | tr '\r' '\n')"
    fi
    if [ -n "$reject" ] && grep -qa -- "$reject" screen; then
      fail "progress, $name: '$reject' on the screen: $(head -c 300 screen | tr '\r' '\n')"
    fi
  done
  # The bar's line is ended before the run ends.
  on_terminal screen encrypt "${keyed[@]}" -o bar.out big
  [ "$(tail -c 1 screen | od -An -c | tr -d ' ')" = '\n' ] ||
    fail "the progress line is not ended: $(tail -c 80 screen | od -An -c | tail -2)"

  # Binary output to a terminal: refused, unless forced.
  local status=0
  on_terminal screen encrypt "${keyed[@]}" small || status=$?
  [ "$status" = 2 ] && grep -qa "standard output is a terminal" screen ||
    fail "ciphertext to a terminal: exit $status: $(head -c 300 screen)"
  status=0
  on_terminal screen encrypt "${keyed[@]}" --force small || status=$?
  [ "$status" = 0 ] || fail "--force to a terminal: exit $status: $(head -c 300 screen)"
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
  local option
  for option in --force --quiet "--key-type 0|1|2" "'-': standard input"; do
    grep -qF -- "$option" out || fail "encrypt --help does not describe $option"
  done
  run 0 "--help" --help && grep -q -- "--version" out || fail "--help does not name --version"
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

# expect_placed <description> <-o path> <file that must hold the data>
# Encrypts `plain` to the path; the data must be `ref` byte for byte, with
# no temporary file left.
expect_placed() {
  local description=$1 path=$2 holder=$3
  if run 0 "$description" encrypt "${ECB[@]}" -o "$path" plain; then
    cmp -s "$holder" ref || fail "$description: $holder does not hold the ciphertext"
  fi
  [ -z "$(part_files)" ] || fail "$description: left $(part_files)"
}

mode_of() { stat -c %a "$1"; }

# What -o names decides how the output is put in place: regular files are
# replaced whole and keep their mode, owner and group; links are followed;
# devices and FIFOs are written directly, never renamed over.
group_output_targets() {
  random_file plain 70000  # more than one of the tool's chunks
  run 0 "reference" encrypt "${ECB[@]}" -o ref plain || return

  local mode
  for mode in 644 640 600 755 444; do
    # Root may write a 0444 file; anyone else is refused below.
    [ "$mode" = 444 ] && ! is_root && continue
    printf old >"mode$mode" && chmod "$mode" "mode$mode"
    expect_placed "existing file, mode $mode" "mode$mode" "mode$mode"
    [ "$(mode_of "mode$mode")" = "$mode" ] || fail "mode $mode became $(mode_of "mode$mode")"
  done
  expect_placed "new file" new.out new.out
  [ "$(mode_of new.out)" = 600 ] || fail "a new file is $(mode_of new.out), not owner-only"
  if is_root && id nobody >id.out 2>&1; then
    printf old >owned && chown nobody:"$(id -gn nobody)" owned && chmod 640 owned
    expect_placed "file of another owner" owned owned
    [ "$(stat -c %U:%a owned)" = "nobody:640" ] || fail "owner or mode lost: $(stat -c %U:%G:%a owned)"
  else
    echo "skipped: a file of another owner (needs root and the user nobody)"
  fi

  # Links: link | its target as ln gets it | the file that must get the data
  mkdir -p sub deeper
  printf old >sub/target && chmod 640 sub/target
  local -a links=(
    "relative|sub/target|sub/target"
    "chain|relative|sub/target"
    "deeper/up|../sub/target|sub/target"
    "absolute|$PWD/sub/target|sub/target"
    "dangling|sub/not-yet|sub/not-yet"
  )
  local line link target holder
  for line in "${links[@]}"; do
    IFS='|' read -r link target holder <<<"$line"
    ln -s "$target" "$link"
    expect_placed "symlink $link" "$link" "$holder"
    [ -L "$link" ] || fail "symlink $link was replaced by a regular file"
  done
  [ "$(mode_of sub/target)" = 640 ] || fail "the link's target lost its mode: $(mode_of sub/target)"

  # Hard links: the name given gets a new file, the other keeps the old data.
  printf old >first && ln first second
  expect_placed "hard link" first first
  [ "$(cat second)" = old ] || fail "the other hard link changed"

  # In place: the input is the output.
  cp plain same
  expect_placed "in place" same same

  # A FIFO: the reader gets the data, the FIFO stays.
  mkfifo fifo
  # Bounded: a tool that replaced the FIFO would leave the reader waiting.
  timeout 20 cat fifo >fifo.got &
  local reader=$!
  run 0 "FIFO" encrypt "${ECB[@]}" -o fifo plain
  wait "$reader"
  cmp -s fifo.got ref || fail "the FIFO's reader did not get the ciphertext"
  [ -p fifo ] || fail "the FIFO was replaced"
  # An input that cannot be read fails before the FIFO is opened, whose open
  # would wait for a reader.
  local status=0
  timeout 20 "${runner[@]}" "$ORV_TOOL" encrypt "${ECB[@]}" -o fifo no-such-input >out 2>err ||
    status=$?
  [ "$status" = 3 ] || fail "a FIFO output with a missing input: exit $status (124: it hung)"

  # Device nodes of the test's own: the null and the full device.
  if is_root && mknod null c 1 3 2>mknod.err && mknod full c 1 7 2>>mknod.err; then
    run 0 "null device" encrypt "${ECB[@]}" -o null plain
    run 4 "full device" encrypt "${ECB[@]}" -o full plain &&
      { grep -q "No space left on device" err || fail "full device: $(cat err)"; }
    local node
    for node in null full; do
      [ -c "$node" ] || fail "the $node device node is no longer a device: $(ls -l "$node")"
    done
    [ "$(stat -c %t,%T null)" = 1,3 ] || fail "the null node changed: $(stat -c %t,%T null)"
  else
    echo "skipped: device nodes (needs root and a file system that allows them): $(cat mknod.err 2>&1)"
  fi
  # A socket cannot be opened as a file: refused, and left a socket.
  if have python3; then
    python3 -c 'import socket; socket.socket(socket.AF_UNIX).bind("sock")'
    run 4 "socket" encrypt "${ECB[@]}" -o sock plain
    [ -S sock ] || fail "the socket was replaced"
  else
    echo "skipped: a socket (python3 not found to make one)"
  fi
  [ -z "$(part_files)" ] || fail "left $(part_files)"

  # Refused before any input is read: the input is a FIFO nobody writes, so
  # a tool that opened it first would hang (and time out).
  mkfifo never-written
  local -a refusals=()
  if is_root && have runuser && id nobody >id.out 2>&1; then
    mkdir -m 777 shared && printf precious >shared/theirs && chmod 644 shared/theirs
    refusals=(runuser -u nobody --)
  elif ! is_root; then
    mkdir shared && printf precious >shared/theirs && chmod 444 shared/theirs
  else
    echo "skipped: a file the user may not write (needs runuser and the user nobody)"
  fi
  if [ -e shared/theirs ]; then
    local status=0
    timeout 20 "${refusals[@]}" "${runner[@]}" "$ORV_TOOL" encrypt "${ECB[@]}" \
      -o shared/theirs never-written >out 2>err || status=$?
    [ "$status" = 4 ] && grep -q "you may not write this file" err ||
      fail "a file the user may not write: exit $status: $(cat err)"
    [ "$(cat shared/theirs)" = precious ] || fail "a file the user may not write was replaced"
    [ -z "$(find shared -name '.*')" ] || fail "a refused run left $(find shared -name '.*')"
  fi
}

# wait_for_part <pid>: until the run's temporary file exists and has data.
wait_for_part() {
  local i
  for i in $(seq 600); do
    [ -n "$(find . -maxdepth 1 -name '.kept.out.part-*' -size +0)" ] && return 0
    kill -0 "$1" 2>kill.err || return 1
    sleep 0.05
  done
  return 1
}

# parts_gone: the temporary file disappears (at once on Linux; Wine's
# server closes a killed process's files a moment later).
parts_gone() {
  local i
  for i in $(seq 100); do
    [ -z "$(part_files)" ] && return 0
    sleep 0.05
  done
  return 1
}

# A real signal to a real run over a large sparse input: the status is
# 128 + the signal, no partial output outlives the run, and an existing
# output is left as it was.
group_interrupt() {
  truncate -s 2G big
  printf '%s\n' "$KEY" >key.txt
  # Job control: a background job of a shell without it ignores SIGINT.
  set -m
  local line signal expected command
  local -a cases=("INT|130|decrypt" "TERM|143|encrypt" "HUP|129|decrypt")
  [ -z "${ORV_RUNNER:-}" ] && cases+=("PIPE|141|decrypt")
  for line in "${cases[@]}"; do
    IFS='|' read -r signal expected command <<<"$line"
    printf precious >kept.out
    "${runner[@]}" "$ORV_TOOL" "$command" --mode ecb --key-file key.txt --padding none \
      --plugin "$ORV_PLUGIN" -o kept.out big >out 2>err &
    local pid=$!
    if ! wait_for_part "$pid"; then
      fail "SIG$signal: the run made no temporary file: $(cat err)"
      kill -KILL "$pid" 2>kill.err
      wait "$pid"
      continue
    fi
    kill "-$signal" "$pid"
    local status=0
    wait "$pid" || status=$?
    [ "$status" = "$expected" ] || fail "SIG$signal: exit $status, expected $expected"
    parts_gone || fail "SIG$signal: left $(part_files) ($(du -h "$(part_files | head -1)" | cut -f1))"
    [ "$(cat kept.out)" = precious ] || fail "SIG$signal: the existing output was changed"
    find . -name '.*.part-*' -delete
  done
  set +m
  if ! have script || [ -n "${ORV_RUNNER:-}" ]; then
    echo "skipped: the progress line on an interrupted run (needs script(1) and the Linux tool)"
    return
  fi
  # The progress line is ended when a run is interrupted on a terminal.
  set -m
  : >no-input
  script -qec "sh -c 'echo \$\$ >tool.pid; exec $(printf '%q ' "$ORV_TOOL" encrypt --mode ecb \
    --key-file key.txt --plugin "$ORV_PLUGIN" -o kept.out big)'" typescript >screen 2>&1 \
    <no-input &
  local session=$!
  local i
  for i in $(seq 600); do [ -s tool.pid ] && grep -qa 'MiB/s' screen && break; sleep 0.05; done
  kill -INT "$(cat tool.pid)"
  wait "$session"
  set +m
  [ "$(tail -c 1 screen | od -An -c | tr -d ' ')" = '\n' ] ||
    fail "an interrupted run left its progress line open: $(tail -c 60 screen | od -An -c | tail -2)"
  parts_gone || fail "an interrupted run on a terminal left $(part_files)"
}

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
  if ! is_root; then
    printf '%s\n' "$KEY" >locked.key && chmod 000 locked.key
    run 3 "unreadable key file" encrypt --mode ecb --key-file locked.key --plugin "$ORV_PLUGIN" \
      -o x plain && { grep -q "cannot read key file locked.key: Permission denied" err ||
      fail "unreadable key file: $(cat err)"; }
  elif have runuser && id nobody >id.out 2>&1; then
    mkdir -m 755 keys && printf '%s\n' "$KEY" >keys/locked.key && chmod 600 keys/locked.key
    mkdir -m 777 theirs
    status=0
    runuser -u nobody -- "${runner[@]}" "$ORV_TOOL" encrypt --mode ecb --key-file keys/locked.key \
      --plugin "$ORV_PLUGIN" -o theirs/x plain >out 2>err || status=$?
    [ "$status" = 3 ] && grep -q "cannot read key file keys/locked.key: Permission denied" err ||
      fail "unreadable key file: exit $status: $(cat err)"
  else
    echo "skipped: an unreadable key file (needs runuser and the user nobody)"
  fi
}

# The libgcrypt program of docs/interoperability.md, as written there,
# compiles without a warning and prints the documented ciphertext.
group_doc_gcrypt_example() {
  if [ -z "${ORV_CC:-}" ]; then
    echo "skipped: no C compiler"
    exit 77
  fi
  sed -n '/<!-- gcrypt-example:begin -->/,/<!-- gcrypt-example:end -->/p' "$ORV_DOC" |
    sed '1d;$d' >fenced.md
  [ "$(head -1 fenced.md)" = '```c' ] && [ "$(tail -1 fenced.md)" = '```' ] ||
    { fail "no C block between the gcrypt-example markers"; return; }
  sed '1d;$d' fenced.md >example.c
  # shellcheck disable=SC2046
  "$ORV_CC" -std=c99 -Wall -Wextra -Werror -o example example.c \
    $(pkg-config --cflags --libs libgcrypt) 2>cc.err || { fail "the example does not compile: $(cat cc.err)"; return; }
  ./example >example.out || fail "the example failed"
  [ "$(cat example.out)" = "$(doc_value ciphertext)" ] ||
    fail "the example prints $(cat example.out), the document says $(doc_value ciphertext)"
}

# The Windows tool under Wine: NUL is the null device, in place works,
# an existing file is replaced, a read-only one refused with the system's
# words, an interrupted run leaves nothing (group interrupt covers signals).
group_windows_output() {
  random_file plain 70000
  printf '%s\n' "$KEY" >key.txt
  local -a keyed=(--mode ecb --key-file key.txt --plugin "$ORV_PLUGIN")
  run 0 "reference" encrypt "${keyed[@]}" -o ref plain || return
  local name
  for name in NUL nul; do
    run 0 "-o $name" encrypt "${keyed[@]}" -o "$name" plain
  done
  [ -z "$(find . -iname nul)" ] || fail "-o NUL made a file: $(find . -iname nul)"
  cp plain same
  run 0 "in place" encrypt "${keyed[@]}" -o same same && cmp -s same ref || fail "in place"
  printf old >existing
  run 0 "existing file" encrypt "${keyed[@]}" -o existing plain && cmp -s existing ref ||
    fail "an existing file was not replaced"
  printf precious >readonly && chmod 444 readonly
  run 4 "read-only file" encrypt "${keyed[@]}" -o readonly plain &&
    { grep -q "you may not write this file" err || fail "read-only: $(cat err)"; }
  [ "$(cat readonly)" = precious ] || fail "a read-only file was replaced"
  # Standard output on a device other than a console (`> NUL`) is no terminal.
  if is_root && mknod null c 1 3 2>mknod.err; then
    local status=0
    tool encrypt "${keyed[@]}" plain >null 2>err || status=$?
    [ "$status" = 0 ] || fail "standard output on the null device: exit $status: $(cat err)"
  else
    echo "skipped: standard output on a device (needs root to make a device node here)"
  fi
  run 4 "no folder" encrypt "${keyed[@]}" -o no-folder/x plain &&
    { grep -Eq ": [A-Za-z][^(]* \(Windows error 3\)" err ||
      fail "the message lacks the system's text: $(cat err)"; }
  [ -z "$(part_files)" ] || fail "left $(part_files)"
}

case $group in
  round_trips | key_sources | errors | secrets | progress | plugin_and_info | help | interop | \
    output_targets | interrupt | habits | doc_gcrypt_example | windows_output)
    "group_$group" ;;
  *) echo "unknown group $group" >&2; exit 2 ;;
esac
if [ "$failures" -gt 0 ]; then
  echo "$group: $failures failure(s)" >&2
  exit 1
fi
echo "$group: ok"
