# shellcheck shell=bash
# What every group of the tool's tests shares: the runner sources this before
# the group's own file. A group calls `fail` for each fault it finds and
# makes everything in the current directory, its own ORV_WORK.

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

# doc_value <label>: the hex value on the line "<label>: ..." of $ORV_DOC.
doc_value() { sed -n "s/^ *$1: *\([0-9a-f]*\) *$/\1/p" "$ORV_DOC" | head -1; }
