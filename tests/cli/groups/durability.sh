# shellcheck shell=bash
# runs: linux
# What a power loss cannot undo, and what a long run must not: the data is
# flushed before the output takes its name, the folder after it; the
# permissions (mode, ACL) the output has when the run ends are the ones the
# new file gets, a chmod during the run included.

# placing_order <trace>: the traced calls in order, one word each, with the
# fsync's descriptor: "fsync:5 linkat renameat fsync:4".
placing_order() {
  sed -n 's/^[0-9]* *\(fsync\|fdatasync\|rename\|renameat\|renameat2\|linkat\)(\([0-9]*\).*/\1:\2/p' "$1" |
    sed 's/^\(linkat\|rename[a-z0-9]*\):.*/\1/' | tr '\n' ' '
}

# acl_blob <users...>: a system.posix_acl_access value, as hex: the owner
# rw, a named user rw for each uid given, the group nothing, mask rw, the
# others nothing.
acl_blob() {
  python3 - "$@" <<'PY'
import struct, sys
entries = [(1, 6, 0xFFFFFFFF)] + [(2, 6, int(u)) for u in sys.argv[1:]]
entries += [(4, 0, 0xFFFFFFFF), (0x10, 6, 0xFFFFFFFF), (0x20, 0, 0xFFFFFFFF)]
sys.stdout.write((struct.pack("<I", 2) + b"".join(struct.pack("<HHI", *e) for e in entries)).hex())
PY
}
set_acl() {
  python3 -c 'import os, sys; os.setxattr(sys.argv[1], "system.posix_acl_access", bytes.fromhex(sys.argv[2]))' "$1" "$2"
}
acl_of() {
  python3 -c 'import os, sys; print(os.getxattr(sys.argv[1], "system.posix_acl_access").hex())' "$1" 2>/dev/null
}

# A failed run leaves every named file as it was: a target that cannot be
# replaced (a mount point, a read-only file system) is found before the
# input is read (the input is a FIFO nobody writes: a tool that read it
# first would hang), and the random IV's file is put in place only with the
# output, so an old IV stays with its old output. Mounts of the test's own,
# in its folder, undone however the group ends.
durability_unreplaceable() {
  if ! is_root || ! mount -t tmpfs -o size=1m tmpfs "$PWD/probe.mnt" 2>mount.err; then
    echo "skipped: targets that cannot be replaced (needs root and mounting): $(cat mount.err 2>&1)"
    return
  fi
  umount "$PWD/probe.mnt"
  trap 'umount "$ORV_WORK/mp.enc" "$ORV_WORK/ro" "$ORV_WORK/small" 2>/dev/null' EXIT
  mkfifo never-written
  printf old >src && : >mp.enc && mount --bind src mp.enc
  mkdir -p ro small && mount -t tmpfs -o ro,size=1m tmpfs "$PWD/ro" &&
    mount -t tmpfs -o size=64k tmpfs "$PWD/small"
  printf 'old iv\n' >mp.iv
  local -a random=(--mode cbc --key-hex "$KEY" --iv random --plugin "$ORV_PLUGIN" -q)
  local line target input fragment status
  # -o target | input | message
  for line in "mp.enc|never-written|mount point" "mp.enc|plain|mount point" \
    "ro/x|never-written|Read-only file system" "small/x|plain|No space left"; do
    IFS='|' read -r target input fragment <<<"$line"
    status=0
    timeout 20 "$ORV_TOOL" encrypt "${random[@]}" --iv-out mp.iv -o "$target" "$input" >out 2>err ||
      status=$?
    [ "$status" = 4 ] && grep -q "$fragment" err ||
      fail "-o $target from $input: exit $status (124: it read the input first): $(cat err)"
    [ "$(cat mp.iv)" = "old iv" ] || fail "-o $target from $input: the IV file was replaced"
  done
  [ "$(cat mp.enc)" = old ] || fail "the mount point's file changed"
  [ -z "$(find . small -name '.*.part-*')" ] || fail "left $(find . small -name '.*.part-*')"
  umount "$PWD/mp.enc" "$PWD/ro" "$PWD/small"
  trap - EXIT
}

# The output's name taken by a folder while the run goes on (the input a
# FIFO fed in two steps): the output cannot be put in place after the random
# IV's file was, and that file is put back as it was.
durability_second_commit_fails() {
  mkfifo feed
  printf 'old iv\n' >late.iv && printf old >late.enc
  "$ORV_TOOL" encrypt --mode cbc --key-hex "$KEY" --iv random --iv-out late.iv -q \
    --plugin "$ORV_PLUGIN" -o late.enc feed >out 2>err &
  local pid=$! status=0
  exec 3>feed
  head -c 1000 plain >&3
  rm late.enc && mkdir late.enc
  exec 3>&-
  wait "$pid" || status=$?
  [ "$status" = 4 ] || fail "an output whose name became a folder: exit $status: $(cat err)"
  [ "$(cat late.iv)" = "old iv" ] || fail "the IV file was not put back: $(cat late.iv)"
  [ -z "$(part_files)" ] || fail "an output that could not be placed left $(part_files)"
}

group_durability() {
  random_file plain 70000
  run 0 "reference" encrypt "${ECB[@]}" -q -o ref plain || return
  mkdir probe.mnt
  durability_unreplaceable
  durability_second_commit_fails

  if have strace && strace -f -o probe.trace true 2>strace.err; then
    local target expected order
    printf old >existing
    for target in new existing; do
      # LeakSanitizer cannot run under ptrace: the sanitizer build's leak
      # check is left to the other groups.
      ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 \
        strace -f -e trace=fsync,fdatasync,rename,renameat,renameat2,linkat -o "$target.trace" \
        "$ORV_TOOL" encrypt "${ECB[@]}" -q -o "$target" plain >out 2>err ||
        fail "-o $target under strace: $(cat err)"
      cmp -s "$target" ref || fail "-o $target under strace: not the ciphertext"
      order=$(placing_order "$target.trace")
      # Data, then the name (a link, and a rename over a file that exists),
      # then the folder: a descriptor of its own.
      expected='^fsync:\([0-9]*\) linkat \(renameat2* \)\?fsync:\([0-9]*\) $'
      if ! printf '%s' "$order" | grep -q "$expected"; then
        fail "-o $target: placed in the order '$order'"
      elif [ "$(printf '%s' "$order" | sed "s/$expected/\1/")" = \
        "$(printf '%s' "$order" | sed "s/$expected/\3/")" ]; then
        fail "-o $target: the folder was not flushed, the file twice: '$order'"
      fi
    done
    [ "$(placing_order existing.trace | grep -c rename)" = 1 ] ||
      fail "an existing file was not replaced by a rename: $(placing_order existing.trace)"
  else
    echo "skipped: the order of flushes and renames (needs strace, and ptrace allowed): $(cat strace.err 2>&1)"
  fi

  # A chmod while the run goes on holds: the input is a FIFO fed in two
  # steps, the mode changed between them.
  mkfifo slow
  printf old >narrowed && chmod 644 narrowed
  "$ORV_TOOL" encrypt "${ECB[@]}" -q -o narrowed slow >out 2>err &
  local pid=$!
  exec 3>slow
  head -c 65536 plain >&3
  chmod 600 narrowed
  tail -c +65537 plain >&3
  exec 3>&-
  local status=0
  wait "$pid" || status=$?
  [ "$status" = 0 ] && cmp -s narrowed ref || fail "a run fed slowly: exit $status: $(cat err)"
  [ "$(stat -c %a narrowed)" = 600 ] || fail "a chmod 600 during the run became $(stat -c %a narrowed)"

  # An access ACL comes over whole: the named user keeps access, the group
  # still has none (its mode bits show the mask).
  printf old >shared.out
  local acl
  if ! have python3 || ! id nobody >id.out 2>&1; then
    echo "skipped: ACLs (needs python3 and the user nobody)"
  elif ! acl=$(acl_blob "$(id -u nobody)") || ! set_acl shared.out "$acl" 2>acl.err; then
    echo "skipped: ACLs (this file system takes none): $(cat acl.err)"
  else
    run 0 "a file with an ACL" encrypt "${ECB[@]}" -q -o shared.out plain &&
      { cmp -s shared.out ref || fail "a file with an ACL: not the ciphertext"; }
    [ "$(acl_of shared.out)" = "$acl" ] || fail "the ACL became '$(acl_of shared.out)', was '$acl'"
  fi
}
