# shellcheck shell=bash
# runs: linux wine
# part_has_data <pid> named|unnamed: the run's temporary file holds data:
# a named one (Windows, a Linux file system without O_TMPFILE), or one with
# no name in this folder, held open by the run (Linux, O_TMPFILE).
part_has_data() {
  if [ "$2" = named ]; then
    [ -n "$(find . -maxdepth 1 -name '.*.part-*' -size +0)" ]
    return
  fi
  local fd
  for fd in /proc/"$1"/fd/*; do
    case $(readlink "$fd" 2>/dev/null) in
    "$PWD/"*" (deleted)") [ "$(stat -L -c %s "$fd" 2>/dev/null || echo 0)" -gt 0 ] && return 0 ;;
    esac
  done
  return 1
}

# wait_for_part <pid> named|unnamed: until the run's temporary file has data.
wait_for_part() {
  local i
  for i in $(seq 600); do
    part_has_data "$1" "$2" && return 0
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

# interrupt_runs <named|unnamed> <signal|status|command>...: a real signal
# to a real run over a large sparse input: the status is 128 + the signal,
# no partial output outlives the run, and an existing output is left as it
# was. The signal XFSZ-LIMIT is the kernel's own, from a file size limit.
interrupt_runs() {
  local part=$1 line signal expected command
  shift
  for line in "$@"; do
    IFS='|' read -r signal expected command <<<"$line"
    printf precious >kept.out
    local status=0 what="SIG$signal ($part temporary file)"
    if [ "$signal" = XFSZ-LIMIT ]; then
      (ulimit -f 2048 && exec "$ORV_TOOL" "$command" --mode ecb --key-file key.txt --padding none \
        --plugin "$ORV_PLUGIN" -o kept.out big >out 2>err) || status=$?
    else
      "${runner[@]}" "$ORV_TOOL" "$command" --mode ecb --key-file key.txt --padding none \
        --plugin "$ORV_PLUGIN" -o kept.out big >out 2>err &
      local pid=$!
      if ! wait_for_part "$pid" "$part"; then
        fail "$what: the run made no temporary file: $(cat err)"
        kill -KILL "$pid" 2>kill.err
        wait "$pid"
        continue
      fi
      [ "$part" = named ] || [ -z "$(part_files)" ] || fail "$what: a named part file: $(part_files)"
      kill "-$signal" "$pid"
      wait "$pid" || status=$?
    fi
    [ "$status" = "$expected" ] || fail "$what: exit $status, expected $expected: $(head -c 300 err)"
    parts_gone || fail "$what: left $(part_files) ($(du -h "$(part_files | head -1)" | cut -f1))"
    [ "$(cat kept.out)" = precious ] || fail "$what: the existing output was changed"
    [ "$(find . -maxdepth 1 -name '.*' ! -name . | head -3)" = "" ] ||
      fail "$what: left $(find . -maxdepth 1 -name '.*' ! -name . | head -3)"
    find . -name '.*.part-*' -delete
  done
}

group_interrupt() {
  truncate -s 2G big
  printf '%s\n' "$KEY" >key.txt
  # Job control: a background job of a shell without it ignores SIGINT.
  set -m
  local -a cases=("INT|130|decrypt" "TERM|143|encrypt" "HUP|129|decrypt")
  if [ -n "${ORV_RUNNER:-}" ]; then
    # Delete-pending from its creation: the system removes the file with
    # the killed process's handles.
    interrupt_runs named "${cases[@]}" "KILL|137|decrypt"
  else
    cases+=("PIPE|141|decrypt" "QUIT|131|decrypt" "USR1|138|encrypt" "USR2|140|decrypt"
      "ALRM|142|decrypt" "XFSZ|153|encrypt" "VTALRM|154|decrypt" "PROF|155|decrypt"
      "XFSZ-LIMIT|153|decrypt")
    # Unnamed until complete: not even SIGKILL leaves a name behind.
    interrupt_runs unnamed "${cases[@]}" "KILL|137|decrypt"
    # Where the file system has no O_TMPFILE, the named file goes on every
    # signal that can be caught.
    ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 \
      LD_PRELOAD=$ORV_NO_TMPFILE interrupt_runs named "${cases[@]}"
  fi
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
