# shellcheck shell=bash
# runs: linux wine-on-request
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
  error_case 3 "cannot read the input file: No such file" encrypt "${ECB[@]}" "${o[@]}" no-such-file
  error_case 3 "directory" encrypt "${ECB[@]}" "${o[@]}" adir
  error_case 3 "cannot read the key file (--key-file): No such file" encrypt --mode ecb --key-file no-key \
    "${p[@]}" "${o[@]}" plain
  error_case 3 "cannot read the key file (--key-file): it is a directory" encrypt --mode ecb --key-file adir \
    "${p[@]}" "${o[@]}" plain
  error_case 3 "cannot read the IV file (--iv-file)" encrypt --mode cbc --key-hex "$KEY" --iv-file no-iv \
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
