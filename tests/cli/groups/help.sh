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
}
