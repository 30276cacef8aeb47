# shellcheck shell=bash
# runs: linux wine
# The host refuses a result string (out of memory): where whole blocks were
# due (or nothing was held, so the class took nothing in), the run fails
# with exit 8, leaves no part file and an existing output as it was.
# The fault-injection build of the tool takes the refusal from
# ORV_STANDIN_FAIL_STRING (call:N, or size:N for every string of N bytes).
group_host_refusal() {
  random_file plain 1048576  # 16 of the tool's chunks
  printf 'short' >five
  printf '%s\n' "$KEY" >key.txt
  local -a cbc=(--mode cbc --key-file key.txt --iv "$IV" --plugin "$ORV_PLUGIN")
  local -a ecb=(--mode ecb --key-file key.txt --plugin "$ORV_PLUGIN")
  run 0 "reference" encrypt "${cbc[@]}" -o plain.enc plain || return
  run 0 "reference" encrypt "${ecb[@]}" -o five.enc five || return

  # fault | command | mode | input | expected status
  local -a cases=(
    "size:65536|encrypt|cbc|plain|8"     # every chunk's result, the first one first
    "call:6|encrypt|cbc|plain|8"         # one result in the middle of the run
    "size:65536|decrypt|cbc|plain.enc|8"
    "size:16|encrypt|ecb|five|8"         # the padding block's result
    "size:0|encrypt|ecb|five|8"          # the empty result for 5 bytes: they were not taken
  )
  local line fault command mode input expected status
  for line in "${cases[@]}"; do
    IFS='|' read -r fault command mode input expected <<<"$line"
    local -n keyed="$mode"
    printf precious >kept.out
    status=0
    ORV_STANDIN_FAIL_STRING=$fault "${runner[@]}" "$ORV_FAULT_TOOL" "$command" "${keyed[@]}" \
      -o kept.out "$input" >out 2>err || status=$?
    local what="$fault, $command $mode of $input"
    [ "$status" = "$expected" ] || { fail "$what: exit $status, expected $expected: $(cat err)"; continue; }
    [ -z "$(part_files)" ] || fail "$what: left $(part_files)"
    grep -q "could not make the string for a result" err || fail "$what: message: $(cat err)"
    [ "$(cat kept.out)" = precious ] || fail "$what: the existing output was changed"
  done
  # On standard output the bytes already written stay: the message says so,
  # not that no output was made.
  status=0
  ORV_STANDIN_FAIL_STRING=call:6 "${runner[@]}" "$ORV_FAULT_TOOL" encrypt "${cbc[@]}" plain \
    >streamed.out 2>err || status=$?
  [ "$status" = 8 ] && grep -q "what was already written to the output stays" err &&
    ! grep -q "not made or changed" err || fail "a refused result on standard output: $(cat err)"
  # A malformed value is a usage error, not a run without the fault.
  ORV_STANDIN_FAIL_STRING=size:x "${runner[@]}" "$ORV_FAULT_TOOL" encrypt "${ecb[@]}" -o kept.out \
    five >out 2>err && fail "a malformed fault value was taken"
  [ "$(cat kept.out)" = precious ] || fail "a malformed fault value let the run write"
}
