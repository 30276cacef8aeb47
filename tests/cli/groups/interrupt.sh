# shellcheck shell=bash
# runs: linux wine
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
