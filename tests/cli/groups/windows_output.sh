# shellcheck shell=bash
# runs: wine
# The Windows tool under Wine: NUL is the null device, in place works,
# an existing file is replaced, a read-only one refused with the system's
# words, a new file is the user's alone, a symbolic link's target is
# replaced where it is and the link stays, any name up to the limit works,
# an interrupted run leaves nothing (group interrupt covers signals).
group_windows_output() {
  random_file plain 70000
  printf '%s\n' "$KEY" >key.txt
  local -a keyed=(--mode ecb --key-file key.txt --plugin "$ORV_PLUGIN")
  run 0 "reference" encrypt "${keyed[@]}" -o ref plain || return
  local name
  for name in NUL nul; do
    run 0 "-o $name" encrypt "${keyed[@]}" -o "$name" plain
  done
  [ -z "$(find . -iname nul)" ] || fail "-o NUL made a file: $(find . -iname nul)"
  cp plain same
  run 0 "in place" encrypt "${keyed[@]}" -o same same && cmp -s same ref || fail "in place"
  printf old >existing
  run 0 "existing file" encrypt "${keyed[@]}" -o existing plain && cmp -s existing ref ||
    fail "an existing file was not replaced"
  # Made with an access list of the user's only: Wine shows no access for
  # others (its mapping gives the group the owner's read bit regardless).
  run 0 "new file" encrypt "${keyed[@]}" -o new.out plain && cmp -s new.out ref ||
    fail "a new file does not hold the ciphertext"
  case $(stat -c %a new.out) in
  600 | 640) ;;
  *) fail "a new file is mode $(stat -c %a new.out): others may read it" ;;
  esac
  # Links: the file a link finally names gets the data in its own folder,
  # nothing else there is touched, the link stays a link.
  mkdir -p elsewhere
  printf old >elsewhere/target && printf neighbour >elsewhere/neighbour
  ln -s elsewhere/target relative && ln -s "$PWD/elsewhere/target" absolute
  local link
  for link in relative absolute; do
    run 0 "-o $link" encrypt "${keyed[@]}" -o "$link" plain && cmp -s elsewhere/target ref ||
      fail "-o $link: the link's target does not hold the ciphertext"
    [ -L "$link" ] || fail "-o $link: the link was turned into a file"
    printf old >elsewhere/target
  done
  [ "$(cat elsewhere/neighbour)" = neighbour ] || fail "a file beside the link's target changed"
  [ -z "$(find elsewhere -name '.*')" ] || fail "left $(find elsewhere -name '.*')"
  local name
  name=$(printf '%255s' | tr ' ' n)
  run 0 "a name of 255 bytes" encrypt "${keyed[@]}" -o "$name" plain && cmp -s "$name" ref ||
    fail "a name of 255 bytes: not the ciphertext"
  printf precious >readonly && chmod 444 readonly
  run 4 "read-only file" encrypt "${keyed[@]}" -o readonly plain &&
    { grep -q "you may not write this file" err || fail "read-only: $(cat err)"; }
  [ "$(cat readonly)" = precious ] || fail "a read-only file was replaced"
  # Standard output on a device other than a console (`> NUL`) is no terminal.
  if is_root && mknod null c 1 3 2>mknod.err; then
    local status=0
    tool encrypt "${keyed[@]}" plain >null 2>err || status=$?
    [ "$status" = 0 ] || fail "standard output on the null device: exit $status: $(cat err)"
  else
    echo "skipped: standard output on a device (needs root to make a device node here)"
  fi
  # A failed run leaves every named file as it was: when the output cannot
  # be put in place (a file another is mounted on), the random IV's file,
  # put in place first, is put back.
  if is_root && printf old >src && : >mp.enc && mount --bind src mp.enc 2>mount.err; then
    trap 'umount "$ORV_WORK/mp.enc" 2>/dev/null; wineserver -k 2>/dev/null || true' EXIT
    printf 'old iv\n' >mp.iv
    run 4 "-o a mount point" encrypt --mode cbc --key-file key.txt --iv random --iv-out mp.iv \
      --plugin "$ORV_PLUGIN" -o mp.enc plain
    [ "$(cat mp.iv)" = "old iv" ] || fail "a run that could not place its output replaced the IV file"
    umount mp.enc
    trap 'wineserver -k 2>/dev/null || true' EXIT
  else
    echo "skipped: an output that cannot be put in place (needs root and mounting): $(cat mount.err)"
  fi
  run 4 "no folder" encrypt "${keyed[@]}" -o no-folder/x plain &&
    { grep -Eq ": [A-Za-z][^(]* \(Windows error 3\)" err ||
      fail "the message lacks the system's text: $(cat err)"; }
  [ -z "$(part_files)" ] || fail "left $(part_files)"
}
