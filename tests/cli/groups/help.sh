# shellcheck shell=bash
# runs: linux wine-on-request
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
  # Every status a script may see, the signals' among them.
  local status
  for status in "0 done" "1 an internal" "2 bad command line" "3 an input" "4 the output" \
    "5 the data" "6 the" "7 out of memory" "128+N ended by signal N"; do
    tr '\n' ' ' <out | tr -s ' ' | grep -qF -- "$status" || fail "--help lacks the status '$status'"
  done

  # What encrypt --help owes its reader: where the plug-in comes from when
  # none is named, the random IV, the end of options, and the truth about a
  # key on this platform's command line.
  run 0 "encrypt --help" encrypt --help || return
  local text
  text=$(tr '\n' ' ' <out | tr -s ' ')
  local expected
  for expected in "else the one in the library folder of an install" "--iv random" "--iv-out PATH" \
    "-- ends the options" "at a terminal it is asked for and not shown"; do
    grep -qF -- "$expected" <<<"$text" || fail "encrypt --help lacks '$expected'"
  done
  if [ "${runner[0]:-}" = wine ]; then
    grep -qF "for the whole run (Windows cannot blank it)" <<<"$text" ||
      fail "encrypt --help does not say Windows keeps a key on the command line"
  else
    grep -qF "until the tool has read and blanked it" <<<"$text" ||
      fail "encrypt --help does not say when a key on the command line is blanked"
  fi
  # No integrity: said plainly, with what to pair the tool with, and why
  # ECB shows patterns.
  for expected in "No integrity" "a wrong IV decrypts with exit 0" "about 1 run in 256" \
    "never with --padding none" "add a MAC over the ciphertext" "the data's patterns show"; do
    grep -qF -- "$expected" <<<"$text" || fail "encrypt --help lacks '$expected'"
  done
  run 0 "--help" --help && tr '\n' ' ' <out | tr -s ' ' | grep -qF "secrecy, not integrity" ||
    fail "--help does not say that the modes give no integrity"
  # Help nobody gets is a failure: standard output closed, or full.
  local status=0
  tool --help >&- 2>err || status=$?
  [ "$status" = 4 ] && grep -q "cannot write standard output" err ||
    fail "--help with standard output closed: exit $status: $(cat err)"
  if is_root && mknod full c 1 7 2>mknod.err; then
    status=0
    tool encrypt --help >full 2>err || status=$?
    [ "$status" = 4 ] || fail "--help on a full device: exit $status"
  fi
  run 0 "info --help" info --help &&
    tr '\n' ' ' <out | tr -s ' ' | grep -qF "else the one in the library folder of an install" ||
    fail "info --help does not name the install's library folder"
}
