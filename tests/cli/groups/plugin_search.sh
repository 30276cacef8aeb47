# shellcheck shell=bash
# runs: linux wine
# A plug-in name the user gives is a file, never a search: a bare name is the
# current folder's, whatever the loader's search path holds (LD_LIBRARY_PATH;
# under Wine also WINEPATH and the program's folder, which holds a working
# plug-in beside the tool), and --version and info print the absolute path.

# shown_path <unix path>: the path as the tool prints it (a Windows path
# under Wine).
shown_path() {
  if [ "${runner[0]:-}" = wine ]; then winepath -w "$1" 2>/dev/null; else printf '%s\n' "$1"; fi
}

# place_plugin good|bad <path>: a working plug-in, or a file that is none.
place_plugin() {
  if [ "$1" = good ]; then cp "$ORV_PLUGIN" "$2"; else printf 'not a library\n' >"$2"; fi
}

group_plugin_search() {
  local plugin_file
  plugin_file=$(basename "$ORV_PLUGIN")
  # here: the current folder's file; elsewhere: the search path's.
  local -a cases=(
    "bad  good option   6"
    "bad  good variable 6"
    "good bad  option   0"
    "good bad  variable 0"
  )
  local line n=0
  for line in "${cases[@]}"; do
    local here elsewhere how expected status=0
    read -r here elsewhere how expected <<<"$line"
    n=$((n + 1))
    mkdir -p "case$n/here" "case$n/elsewhere"
    place_plugin "$here" "case$n/here/$plugin_file"
    place_plugin "$elsewhere" "case$n/elsewhere/$plugin_file"
    local search shown
    search=$(shown_path "$PWD/case$n/elsewhere")
    shown=$(shown_path "$PWD/case$n/here/$plugin_file")
    local -a named=(--plugin "$plugin_file")
    local variable=""
    if [ "$how" = variable ]; then
      named=()
      variable=$plugin_file
    fi
    (cd "case$n/here" && LD_LIBRARY_PATH="$PWD/../elsewhere" WINEPATH="$search" \
      ORVSERPENT_PLUGIN="$variable" tool info "${named[@]}") >out 2>err || status=$?
    local description="a bare name by $how, a $here file here, a $elsewhere one on the search path"
    [ "$status" = "$expected" ] || fail "$description: exit $status, expected $expected: $(head -c 300 err)"
    # Loaded or refused, the file named is the current folder's.
    grep -qF -- "$shown" out err || fail "$description: $shown not named: $(head -c 300 out err)"
  done

  # A relative path with a folder is made absolute too.
  mkdir sub && cp "$ORV_PLUGIN" sub/
  status=0
  tool --version --plugin "sub/$plugin_file" >out 2>err || status=$?
  shown=$(shown_path "$PWD/sub/$plugin_file")
  [ "$status" = 0 ] && grep -qxF "plug-in: $shown" out ||
    fail "--version with a relative path: exit $status: $(cat out err)"

  # An empty name is no plug-in at all, not "the default".
  local -a empty
  for empty in "--plugin=" "--plugin "; do
    read -r -a args <<<"info $empty"
    [ "$empty" = "--plugin " ] && args+=("")
    status=0
    tool "${args[@]}" >out 2>err || status=$?
    [ "$status" = 2 ] && grep -q "not an empty name" err ||
      fail "info ${empty}'' (empty): exit $status: $(cat err)"
  done
}
