# shellcheck shell=bash
# runs: linux
# Root's output in a sticky folder anyone may write (as /tmp), where another
# user (nobody) plants links and files. A link of another user there is not
# followed, at any step of the path, whatever the kernel's protected_symlinks
# setting: refused with exit 4 before any input is read, the link's target
# untouched. A link the caller or the folder's owner made is followed. A file
# of another user there, which only its owner may replace, is refused before
# the input too; so are a file and a FIFO another user planted there for
# root's output or IV, and in any folder others may write a file of another
# user gives root's new file none of its owner, mode or ACL.

# as_nobody <command...>
as_nobody() { runuser -u nobody -- "$@"; }

# refused_before_input <status> <fragment> <-o path> [runuser prefix...]: the
# input is a FIFO nobody writes, so a run that read it first would hang.
refused_before_input() {
  local expected=$1 fragment=$2 path=$3 status=0
  shift 3
  timeout 20 "$@" "$ORV_TOOL" encrypt "${ECB[@]}" -q -o "$path" never-written >out 2>err ||
    status=$?
  [ "$status" = "$expected" ] || { fail "-o $path: exit $status, expected $expected (124: it read the input): $(cat err)"; return 1; }
  grep -q "$fragment" err || fail "-o $path: message lacks '$fragment': $(cat err)"
}

group_shared_folders() {
  if ! is_root || ! have runuser || ! id nobody >id.out 2>&1; then
    echo "skipped: needs root, runuser and the user nobody"
    exit 77
  fi
  chmod 755 .
  random_file plain 1000
  run 0 "reference" encrypt "${ECB[@]}" -q -o ref plain || return
  mkfifo never-written
  mkdir -m 700 victim && printf secret >victim/config
  mkdir -m 1777 shared
  as_nobody ln -s "$PWD/victim/config" shared/report.enc
  as_nobody ln -s "$PWD/victim/new" shared/dangling.enc
  as_nobody ln -s "$PWD/victim" shared/folder
  ln -s report.enc shared/roots-link-to-theirs

  local path
  for path in shared/report.enc shared/dangling.enc shared/folder/config \
    shared/roots-link-to-theirs; do
    refused_before_input 4 "will not follow the symbolic link" "$path"
  done
  # With an input that can be read, as in a script: still refused.
  run 4 "a planted link, the input at hand" encrypt "${ECB[@]}" -q -o shared/report.enc plain
  [ "$(cat victim/config)" = secret ] || fail "the planted link's target was written"
  [ ! -e victim/new ] || fail "the planted dangling link made a file"
  [ -L shared/report.enc ] && [ -L shared/dangling.enc ] || fail "a planted link was replaced"

  # Followed: the caller's own link, one the folder's owner made, and one
  # in a folder anyone may write that is not sticky.
  mkdir -m 700 mine && printf old >mine/by-root && printf old >mine/by-owner &&
    printf old >mine/open
  ln -s "$PWD/mine/by-root" shared/by-root
  mkdir -m 1777 theirs && chown nobody theirs
  as_nobody ln -s "$PWD/mine/by-owner" theirs/by-owner
  mkdir -m 777 open
  as_nobody ln -s "$PWD/mine/open" open/link
  local line link holder
  for line in "shared/by-root|mine/by-root" "theirs/by-owner|mine/by-owner" "open/link|mine/open"; do
    IFS='|' read -r link holder <<<"$line"
    run 0 "-o $link" encrypt "${ECB[@]}" -q -o "$link" plain && cmp -s "$holder" ref ||
      fail "-o $link: $holder does not hold the ciphertext"
    [ -L "$link" ] || fail "-o $link: the link was replaced"
  done

  # Someone else's file in a sticky folder: writable, but not replaceable
  # by a rename (EPERM), which would come only after the whole input.
  printf precious >shared/roots && chmod 666 shared/roots
  refused_before_input 4 "only its owner may replace it" shared/roots runuser -u nobody --
  [ "$(cat shared/roots)" = precious ] || fail "someone else's file in a sticky folder changed"
  [ -z "$(find shared -name '.*')" ] || fail "a refused run left $(find shared -name '.*')"
  shared_folders_planted_files
}

# A file or FIFO another user planted in a sticky folder others may write
# would get root's plaintext (or the IV that decides the first block):
# refused before the input is read, whatever protected_regular and
# protected_fifos say, unless the folder's owner made it. In any folder
# others may write, a file of another user decides nothing about the new
# one: it stays root's and owner-only.
shared_folders_planted_files() {
  as_nobody sh -c 'umask 0; : >shared/secret.txt; mkfifo shared/pipe; : >shared/secret.iv'
  local path
  for path in shared/secret.txt shared/pipe; do
    refused_before_input 4 "planted to receive the output" "$path"
  done
  local status=0
  timeout 20 "$ORV_TOOL" encrypt --mode cbc --key-hex "$KEY" --iv random --iv-out shared/secret.iv \
    --plugin "$ORV_PLUGIN" -q -o mine.enc never-written >out 2>err || status=$?
  [ "$status" = 4 ] && grep -q "planted to receive the output" err ||
    fail "--iv-out on a planted file: exit $status (124: it read the input): $(cat err)"
  [ ! -s shared/secret.txt ] && [ ! -s shared/secret.iv ] && [ -p shared/pipe ] ||
    fail "a planted file or FIFO was written or replaced"
  # The folder's owner's file there, and root's own: written.
  as_nobody sh -c 'umask 0; : >theirs/report.enc'
  run 0 "the folder owner's file" encrypt "${ECB[@]}" -q -o theirs/report.enc plain &&
    cmp -s theirs/report.enc ref || fail "the sticky folder's owner's file was not written"
  # Folders others may write: another user's file gives the new one no owner,
  # mode or ACL of its own; root's own file keeps its mode.
  as_nobody sh -c 'umask 0; : >open/theirs.enc'
  printf old >open/mine.enc && chmod 640 open/mine.enc
  local line file expected
  for line in "open/theirs.enc|root:600" "theirs/report.enc|root:600" "open/mine.enc|root:640"; do
    IFS='|' read -r file expected <<<"$line"
    [ "$file" = theirs/report.enc ] ||
      run 0 "-o $file" encrypt "${ECB[@]}" -q -o "$file" plain
    cmp -s "$file" ref || fail "-o $file: not the ciphertext"
    [ "$(stat -c %U:%a "$file")" = "$expected" ] ||
      fail "-o $file became $(stat -c %U:%a "$file"), expected $expected"
  done
}
