# shellcheck shell=bash
# runs: linux
# expect_placed <description> <-o path> <file that must hold the data>
# Encrypts `plain` to the path; the data must be `ref` byte for byte, with
# no temporary file left.
expect_placed() {
  local description=$1 path=$2 holder=$3
  if run 0 "$description" encrypt "${ECB[@]}" -o "$path" plain; then
    cmp -s "$holder" ref || fail "$description: $holder does not hold the ciphertext"
  fi
  [ -z "$(part_files)" ] || fail "$description: left $(part_files)"
}

mode_of() { stat -c %a "$1"; }

# What -o names decides how the output is put in place: regular files are
# replaced whole and keep their mode, owner and group; links are followed;
# devices and FIFOs are written directly, never renamed over.
group_output_targets() {
  random_file plain 70000  # more than one of the tool's chunks
  run 0 "reference" encrypt "${ECB[@]}" -o ref plain || return

  local mode
  for mode in 644 640 600 755 444; do
    # Root may write a 0444 file; anyone else is refused below.
    [ "$mode" = 444 ] && ! is_root && continue
    printf old >"mode$mode" && chmod "$mode" "mode$mode"
    expect_placed "existing file, mode $mode" "mode$mode" "mode$mode"
    [ "$(mode_of "mode$mode")" = "$mode" ] || fail "mode $mode became $(mode_of "mode$mode")"
  done
  expect_placed "new file" new.out new.out
  [ "$(mode_of new.out)" = 600 ] || fail "a new file is $(mode_of new.out), not owner-only"
  if is_root && id nobody >id.out 2>&1; then
    printf old >owned && chown nobody:"$(id -gn nobody)" owned && chmod 640 owned
    expect_placed "file of another owner" owned owned
    [ "$(stat -c %U:%a owned)" = "nobody:640" ] || fail "owner or mode lost: $(stat -c %U:%G:%a owned)"
  else
    echo "skipped: a file of another owner (needs root and the user nobody)"
  fi

  # Links: link | its target as ln gets it | the file that must get the data
  mkdir -p sub deeper
  printf old >sub/target && chmod 640 sub/target
  local -a links=(
    "relative|sub/target|sub/target"
    "chain|relative|sub/target"
    "deeper/up|../sub/target|sub/target"
    "absolute|$PWD/sub/target|sub/target"
    "dangling|sub/not-yet|sub/not-yet"
  )
  local line link target holder
  for line in "${links[@]}"; do
    IFS='|' read -r link target holder <<<"$line"
    ln -s "$target" "$link"
    expect_placed "symlink $link" "$link" "$holder"
    [ -L "$link" ] || fail "symlink $link was replaced by a regular file"
  done
  [ "$(mode_of sub/target)" = 640 ] || fail "the link's target lost its mode: $(mode_of sub/target)"

  # Hard links: the name given gets a new file, the other keeps the old data.
  printf old >first && ln first second
  expect_placed "hard link" first first
  [ "$(cat second)" = old ] || fail "the other hard link changed"

  # In place: the input is the output.
  cp plain same
  expect_placed "in place" same same

  # A FIFO: the reader gets the data, the FIFO stays.
  mkfifo fifo
  # Bounded: a tool that replaced the FIFO would leave the reader waiting.
  timeout 20 cat fifo >fifo.got &
  local reader=$!
  run 0 "FIFO" encrypt "${ECB[@]}" -o fifo plain
  wait "$reader"
  cmp -s fifo.got ref || fail "the FIFO's reader did not get the ciphertext"
  [ -p fifo ] || fail "the FIFO was replaced"
  # An input that cannot be read fails before the FIFO is opened, whose open
  # would wait for a reader.
  local status=0
  timeout 20 "${runner[@]}" "$ORV_TOOL" encrypt "${ECB[@]}" -o fifo no-such-input >out 2>err ||
    status=$?
  [ "$status" = 3 ] || fail "a FIFO output with a missing input: exit $status (124: it hung)"

  # Device nodes of the test's own: the null and the full device.
  if is_root && mknod null c 1 3 2>mknod.err && mknod full c 1 7 2>>mknod.err; then
    run 0 "null device" encrypt "${ECB[@]}" -o null plain
    run 4 "full device" encrypt "${ECB[@]}" -o full plain &&
      { grep -q "No space left on device" err || fail "full device: $(cat err)"; }
    local node
    for node in null full; do
      [ -c "$node" ] || fail "the $node device node is no longer a device: $(ls -l "$node")"
    done
    [ "$(stat -c %t,%T null)" = 1,3 ] || fail "the null node changed: $(stat -c %t,%T null)"
  else
    echo "skipped: device nodes (needs root and a file system that allows them): $(cat mknod.err 2>&1)"
  fi
  # A socket cannot be opened as a file: refused, and left a socket.
  if have python3; then
    python3 -c 'import socket; socket.socket(socket.AF_UNIX).bind("sock")'
    run 4 "socket" encrypt "${ECB[@]}" -o sock plain
    [ -S sock ] || fail "the socket was replaced"
  else
    echo "skipped: a socket (python3 not found to make one)"
  fi
  [ -z "$(part_files)" ] || fail "left $(part_files)"

  # A file system without O_TMPFILE: a named temporary file, renamed into
  # place, the mode kept as above.
  printf old >named.old && chmod 640 named.old
  local target
  for target in named.new named.old; do
    ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 \
      LD_PRELOAD=$ORV_NO_TMPFILE expect_placed "$target without O_TMPFILE" "$target" "$target"
  done
  [ "$(mode_of named.old)" = 640 ] && [ "$(mode_of named.new)" = 600 ] ||
    fail "without O_TMPFILE: modes $(mode_of named.old) and $(mode_of named.new), not 640 and 600"

  # A trailing slash names a folder: never a file.
  printf old >slashed
  run 4 "-o slashed/" encrypt "${ECB[@]}" -o slashed/ plain
  run 4 "-o missing/" encrypt "${ECB[@]}" -o missing/ plain
  [ "$(cat slashed)" = old ] && [ ! -e missing ] || fail "a trailing slash made or replaced a file"

  # Names up to the system's limit: the temporary file's name fits beside
  # any of them.
  local length name
  for length in 243 255; do
    name=$(printf "%${length}s" | tr ' ' n)
    expect_placed "a name of $length bytes" "$name" "$name"
  done

  # An open file named through /proc (/dev/stdout, >(...)): written
  # directly, as the shell opened it; >> appends, a pipe gets the stream.
  printf 'kept before ' >appended
  run 0 "-o /proc/self/fd/3 on >>" encrypt "${ECB[@]}" -o /proc/self/fd/3 plain 3>>appended &&
    { { printf 'kept before ' && cat ref; } | cmp -s - appended ||
      fail "-o /proc/self/fd/3 on >>: not appended: $(head -c 12 appended)"; }
  local -a piped=(0 0)
  { tool encrypt "${ECB[@]}" -o /proc/self/fd/3 plain 3>&1 >out 2>err; } | cat >piped.out ||
    true
  piped=("${PIPESTATUS[@]}")
  [ "${piped[0]}" = 0 ] && cmp -s piped.out ref ||
    fail "-o /proc/self/fd/3 on a pipe: exit ${piped[0]}: $(cat err)"

  # A terminal however -o names it is refused without --force (standard
  # output and error a terminal under script(1)): as the tool's own
  # descriptor (what /dev/stdout leads to), and as a node of the controlling
  # terminal made here (what /dev/tty is), so that nothing outside the
  # test's folder is named.
  if have script; then
    : >no-input
    local named terminals=(/proc/self/fd/1)
    if mknod controlling-terminal c 5 0 2>mknod.err; then
      terminals+=("$PWD/controlling-terminal")
    else
      echo "skipped: -o naming the controlling terminal (mknod refused: $(cat mknod.err))"
    fi
    for named in "${terminals[@]}"; do
      status=0
      script -qec "$(printf '%q ' "$ORV_TOOL" encrypt "${ECB[@]}" -q -o "$named" plain)" \
        typescript >screen 2>&1 <no-input || status=$?
      grep -q "is a terminal and the output is binary" screen ||
        fail "-o $named on a terminal: not refused: $(head -c 200 screen | od -c | head -3)"
    done
    named=${terminals[${#terminals[@]} - 1]}
    script -qec "$(printf '%q ' "$ORV_TOOL" encrypt "${ECB[@]}" -q --force -o "$named" plain)" \
      typescript >screen 2>&1 <no-input
    grep -q "is a terminal" screen && fail "-o $named --force was refused: $(cat screen)"
  else
    echo "skipped: -o naming a terminal (script(1) not found)"
  fi

  # Refused before any input is read: the input is a FIFO nobody writes, so
  # a tool that opened it first would hang (and time out).
  mkfifo never-written
  status=0
  timeout 20 "${runner[@]}" "$ORV_TOOL" encrypt "${ECB[@]}" -o "" never-written >out 2>err ||
    status=$?
  [ "$status" = 2 ] || fail "-o \"\": exit $status, expected 2 (124: it read the input): $(cat err)"
  local -a refusals=()
  if is_root && have runuser && id nobody >id.out 2>&1; then
    mkdir -m 777 shared && printf precious >shared/theirs && chmod 644 shared/theirs
    refusals=(runuser -u nobody --)
  elif ! is_root; then
    mkdir shared && printf precious >shared/theirs && chmod 444 shared/theirs
  else
    echo "skipped: a file the user may not write (needs runuser and the user nobody)"
  fi
  if [ -e shared/theirs ]; then
    local status=0
    timeout 20 "${refusals[@]}" "${runner[@]}" "$ORV_TOOL" encrypt "${ECB[@]}" \
      -o shared/theirs never-written >out 2>err || status=$?
    [ "$status" = 4 ] && grep -q "you may not write this file" err ||
      fail "a file the user may not write: exit $status: $(cat err)"
    [ "$(cat shared/theirs)" = precious ] || fail "a file the user may not write was replaced"
    [ -z "$(find shared -name '.*')" ] || fail "a refused run left $(find shared -name '.*')"
  fi
}
