# shellcheck shell=bash
# runs: linux wine
# One file under two names among the input, the output, the key file, the
# IV file and the random IV's file: refused with exit 2 before anything is
# read or written, whatever the spelling (./x, a link, a hard link, a case
# of its own under Wine, /dev/stdout, a shell's >>), and every file left as
# it was. An input replaced in place by its output still works. An open
# descriptor named as the output is written through itself, as it is open.

# refused_alias <description> <tool args...>: exit 2 with the message,
# nothing on standard output, the key and IV files as they were (put back
# for the next case if not). A size limit and a time limit bound a tool
# that reads its own output.
refused_alias() {
  local description=$1 status=0
  shift
  (ulimit -f 4096 && timeout 20 "${runner[@]}" "$ORV_TOOL" "$@") >alias.out 2>err || status=$?
  if [ "$status" != 2 ]; then
    fail "$description: exit $status, expected 2: $(head -c 300 err)"
  elif ! grep -q "are the same file" err; then
    fail "$description: message: $(cat err)"
  fi
  [ -s alias.out ] && fail "$description: wrote $(size_of alias.out) bytes to standard output"
  cmp -s key.hex key.kept && cmp -s iv.hex iv.kept || fail "$description: the key or IV file changed"
  cat key.kept >key.hex && cat iv.kept >iv.hex
}

group_same_file() {
  random_file plain 100000
  printf '%s\n' "$KEY" >key.hex && chmod 600 key.hex && cp key.hex key.kept
  printf '%s\n' "$IV" >iv.hex && cp iv.hex iv.kept
  local -a keyed=(--mode ecb --key-file key.hex --plugin "$ORV_PLUGIN" -q)
  local -a ived=(--mode cbc --key-file key.hex --iv-file iv.hex --plugin "$ORV_PLUGIN" -q)
  run 0 "reference" encrypt "${keyed[@]}" -o ref plain || return
  ln -s key.hex key.link && ln key.hex key.hard && ln -s iv.hex iv.link && ln iv.hex iv.hard

  local -a named=(key.hex ./key.hex key.link key.hard)
  [ "${runner[0]:-}" = wine ] && named+=('.\key.hex' KEY.HEX)
  local name
  for name in "${named[@]}"; do
    refused_alias "--key-file key.hex -o $name" encrypt "${keyed[@]}" -o "$name" plain
    refused_alias "--iv-file iv.hex -o $name (the IV)" encrypt "${ived[@]}" \
      -o "${name/key/iv}" plain
  done
  refused_alias "the key file as the input" encrypt "${keyed[@]}" -o x.enc ./key.hex
  refused_alias "the key file as the IV file" encrypt --mode cbc --key-file key.hex \
    --iv-file ./key.hex --plugin "$ORV_PLUGIN" -o x.enc plain

  # The random IV's file and the output: one name not made yet, spelled
  # twice, or through a link; also standard output.
  local -a random=(--mode cbc --key-file key.hex --iv random --plugin "$ORV_PLUGIN" -q)
  local -a spellings=(./b.enc)
  [ "${runner[0]:-}" = wine ] && spellings+=('.\b.enc' B.ENC)
  # Windows replaces a link to nothing yet by the new file (docs/orvserpent.md).
  [ "${runner[0]:-}" = wine ] || { ln -s b.enc b.link && spellings+=(b.link); }
  for name in "${spellings[@]}"; do
    refused_alias "--iv-out $name -o b.enc" encrypt "${random[@]}" --iv-out "$name" -o b.enc plain
  done
  [ ! -e b.enc ] || fail "a refused run made b.enc"
  if [ "${runner[0]:-}" != wine ]; then
    refused_alias "--iv-out /dev/stdout, standard output a file" \
      encrypt "${random[@]}" --iv-out /dev/stdout plain
  fi

  # The input as a stream the tool writes: a shell's >>, a descriptor. A
  # size limit bounds a tool that reads its own output.
  cp plain loop.bin
  local status=0
  (ulimit -f 2048 && trap '' XFSZ && tool encrypt "${keyed[@]}" loop.bin >>loop.bin) 2>err ||
    status=$?
  [ "$status" = 2 ] && grep -q "are the same file" err ||
    fail "input >> itself: exit $status: $(head -c 300 err)"
  cmp -s loop.bin plain || fail "input >> itself: the input became $(size_of loop.bin) bytes"
  if [ "${runner[0]:-}" != wine ]; then
    for name in /proc/self/fd/0 /dev/stdin; do
      cp plain x
      refused_alias "-o $name < x" encrypt "${keyed[@]}" -o "$name" <x
      cmp -s x plain || fail "-o $name < x: x was changed"
    done
  fi

  # Still allowed: in place, and the null device as input and output.
  cp plain same
  run 0 "in place" encrypt "${keyed[@]}" -o same same && cmp -s same ref || fail "in place"
  [ "${runner[0]:-}" = wine ] && return
  # The null device made here, so that the test writes nothing outside its
  # folder.
  if mknod null-device c 1 3 2>mknod.err; then
    run 0 "the null device both ways" encrypt "${keyed[@]}" -o null-device null-device
  else
    echo "skipped: the null device both ways (mknod refused: $(cat mknod.err))"
  fi

  # A descriptor is written as it is open: read-write at its start, not
  # re-opened for appending; one open for reading only is refused, not
  # re-opened for writing.
  printf 'old contents' >rw
  run 0 "-o /proc/self/fd/3 3<>rw" encrypt "${keyed[@]}" -o /proc/self/fd/3 plain 3<>rw &&
    { cmp -s rw ref || fail "3<>rw: not written at the descriptor's place: $(head -c 12 rw)"; }
  printf 'read only' >ro
  run 4 "-o /proc/self/fd/3 3<ro" encrypt "${keyed[@]}" -o /proc/self/fd/3 plain 3<ro &&
    { grep -q "open for reading only" err || fail "3<ro: message: $(cat err)"; }
  [ "$(cat ro)" = "read only" ] || fail "a descriptor open for reading was written"
}
