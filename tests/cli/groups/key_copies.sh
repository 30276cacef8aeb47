# shellcheck shell=bash
# runs: linux
# After the run's work no copy of the key or the IV is left in the tool's
# memory, freed memory included, on success and on every kind of failure;
# and core dumps are off once a key is held. The tool runs inside the memory
# probe (tests/cli/memory_probe.cpp), which then searches its own process.

# masked <hex>: each byte XORed with 0x5a, as the probe takes its secrets.
masked() {
  local hex=$1 out="" i
  for ((i = 0; i < ${#hex}; i += 2)); do out+=$(printf '%02x' $((0x${hex:i:2} ^ 0x5a))); done
  printf '%s' "$out"
}

group_key_copies() {
  [ -x "${ORV_MEMORY_PROBE:-}" ] || { fail "no memory probe (ORV_MEMORY_PROBE)"; return; }
  # Distinct from every other key in the tests, so that no other process's
  # leftovers could be what is found.
  local key=3c9e1f0b7a2d4e6f81a3c5e7092b4d6f iv=6b1d3f5a7c9e0b2d4f6a8c1e3b5d7f90
  local secrets
  secrets="key:$(masked "$key"),iv:$(masked "$iv")"
  random_file plain 100000
  printf '%s\n' "$key" >key.txt
  printf '%s\n' "$iv" >iv.txt
  random_file noise 4096
  : >nothing.in
  local p=(--plugin "$ORV_PLUGIN")
  # status | core dumps off | stdin | description | arguments
  local -a cases=(
    "0|y|-|--key-hex and --iv|encrypt --mode cbc --key-hex $key --iv $iv -o c1 plain"
    "0|y|-|--key-hex= and --iv=|encrypt --mode cbc --key-hex=$key --iv=$iv -o c2 plain"
    "0|y|-|key and IV files|decrypt --mode cbc --key-file key.txt --iv-file iv.txt -o p1 c1"
    "0|y|key.txt|key from a pipe|encrypt --mode ecb --key-file - -o c3 plain"
    "0|y|-|key from the environment|encrypt --mode ecb --key-env ORV_PROBE_KEY -o c4 plain"
    "0|y|-|a random IV|encrypt --mode cbc --key-hex $key --iv random --iv-out r.iv -o c5 plain"
    "2|n|-|an unknown option after the key|encrypt --mode cbc --key-hex $key --iv $iv --colour plain"
    "2|y|-|an IV of the wrong length|encrypt --mode cbc --key-hex $key --iv ${iv}00 -o x plain"
    "3|y|-|a missing input|encrypt --mode cbc --key-hex $key --iv $iv -o x no-such-file"
    "4|y|-|an output that cannot be made|encrypt --mode ecb --key-env ORV_PROBE_KEY -o no-dir/x plain"
    "5|y|-|bad padding|decrypt --mode cbc --key-file key.txt --iv $iv -o x noise"
    "6|y|-|no plug-in|encrypt --mode ecb --key-hex $key --plugin ./nothing.so -o x plain"
  )
  local line
  for line in "${cases[@]}"; do
    local expected dumps input description arguments
    IFS='|' read -r expected dumps input description arguments <<<"$line"
    local -a args
    read -r -a args <<<"$arguments"
    [[ " ${args[*]} " == *" --plugin "* ]] || args+=("${p[@]}")
    # The probe never frees C++ memory: no leak report for that.
    local -a probe_env=(ORV_PROBE_SECRETS="$secrets" ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0")
    # The variable only where the tool is to take it: it is a copy of the key.
    [[ "$arguments" == *--key-env* ]] && probe_env+=(ORV_PROBE_KEY="$key")
    [ "$dumps" = y ] && probe_env+=(ORV_PROBE_NO_DUMPS=1)
    [ "$input" = - ] && input=nothing.in
    local status=0
    env "${probe_env[@]}" "$ORV_MEMORY_PROBE" "${args[@]}" <"$input" >out 2>err || status=$?
    if [ "$status" != "$expected" ] || ! grep -q "^memory probe: clean" err; then
      fail "$description: exit $status (expected $expected): $(grep -v warning err | head -c 600)"
    fi
  done
}
