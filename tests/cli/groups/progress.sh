# shellcheck shell=bash
# runs: linux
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
