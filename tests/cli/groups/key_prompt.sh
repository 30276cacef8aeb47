# shellcheck shell=bash
# runs: linux
# `--key-file -` at a terminal: a prompt on standard error, the typed key not
# echoed, and echo back however the tool stops reading: a key, a bad key,
# Ctrl-C, SIGTERM, Ctrl-Z (echo on while the tool is stopped). Each case runs
# in a terminal of its own, made by a tmux server of this group's (its socket
# in this folder), under a non-interactive sh with job control (`set -m`),
# which leaves the terminal's settings as the tool left them, as an
# interactive shell would not.

prompt_socket() { printf '%s/tmux.sock' "$PWD"; }
pane_text() { tmux -S "$(prompt_socket)" capture-pane -p -J -S -50 -t "idle:case$1" 2>/dev/null; }

# wait_pane <case> <pattern>
wait_pane() {
  local i
  for i in $(seq 200); do
    pane_text "$1" | grep -q -- "$2" && return 0
    sleep 0.05
  done
  return 1
}

# echo_state <tty>: "echo" or "-echo"
echo_state() { stty -a -F "$1" | tr ' ;' '\n\n' | grep -x -e echo -e -echo; }

# start_case <n>: the tool asks for its key in window case<n>.
start_case() {
  tmux -S "$(prompt_socket)" new-window -d -n "case$1" "sh ./ask.sh $1"
  wait_pane "$1" "key as hex (not shown)" || fail "case $1: no prompt: $(pane_text "$1")"
}

group_key_prompt() {
  if ! have tmux || ! have stty; then
    echo "skipped: the key typed at a terminal (needs tmux and stty)"
    return
  fi
  random_file plain 1000
  local typed_key=7e3a9c1f5b2d8e4a6c0f1b3d5e7a9c2b
  run 0 "reference" encrypt --mode ecb --key-hex "$typed_key" -q --plugin "$ORV_PLUGIN" -o ref plain ||
    return
  cat >ask.sh <<ASK
set -m
trap : INT
sh -c 'echo \$\$ >tool\$0.pid; exec "\$@"' "\$1" "$ORV_TOOL" encrypt --mode ecb --key-file - \
  --plugin "$ORV_PLUGIN" -o "typed\$1" plain
echo "status=\$?"
echo "after=\$(stty -a | tr ' ;' '\n\n' | grep -x -e echo -e -echo)"
ASK
  unset TMUX
  tmux -S "$(prompt_socket)" -f /dev/null new-session -d -s idle -x 160 -y 20 "sleep 600" ||
    { fail "tmux cannot start"; return; }
  tmux -S "$(prompt_socket)" set-option -g remain-on-exit on >/dev/null

  # <case> | what is done at the prompt | status | output made
  local -a cases=(
    "1|type the key|0|yes"
    "2|type a bad key|2|no"
    "3|Ctrl-C|130|no"
    "4|SIGTERM|143|no"
    "5|Ctrl-Z|148|no"
  )
  local line
  for line in "${cases[@]}"; do
    local n action expected made
    IFS='|' read -r n action expected made <<<"$line"
    start_case "$n" || continue
    local tty
    tty=$(tmux -S "$(prompt_socket)" display-message -p -t "idle:case$n" '#{pane_tty}')
    [ "$(echo_state "$tty")" = -echo ] || fail "$action: echo is on at the prompt"
    case $action in
      "type the key") tmux -S "$(prompt_socket)" send-keys -t "idle:case$n" -l "$typed_key" &&
        tmux -S "$(prompt_socket)" send-keys -t "idle:case$n" Enter ;;
      "type a bad key") tmux -S "$(prompt_socket)" send-keys -t "idle:case$n" -l "zz$typed_key" &&
        tmux -S "$(prompt_socket)" send-keys -t "idle:case$n" Enter ;;
      Ctrl-C) tmux -S "$(prompt_socket)" send-keys -t "idle:case$n" C-c ;;
      SIGTERM) kill -TERM "$(cat "tool$n.pid")" ;;
      Ctrl-Z) tmux -S "$(prompt_socket)" send-keys -t "idle:case$n" C-z ;;
    esac
    if ! wait_pane "$n" "^after="; then
      fail "$action: the run did not end: $(pane_text "$n")"
      continue
    fi
    local text
    text=$(pane_text "$n")
    grep -qx "status=$expected" <<<"$text" || fail "$action: expected status $expected: $text"
    grep -qx "after=echo" <<<"$text" || fail "$action: echo left off: $text"
    grep -q "${typed_key:2:12}" <<<"$text" && fail "$action: the typed key was echoed: $text"
    if [ "$made" = yes ]; then
      cmp -s "typed$n" ref || fail "$action: the output is not under the typed key"
    else
      [ -e "typed$n" ] && fail "$action: made an output"
    fi
  done
  tmux -S "$(prompt_socket)" kill-server 2>/dev/null
}
