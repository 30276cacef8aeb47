# shellcheck shell=bash
# runs: linux
# The libgcrypt program of docs/interoperability.md, as written there,
# compiles without a warning and prints the documented ciphertext.
group_doc_gcrypt_example() {
  if [ -z "${ORV_CC:-}" ]; then
    echo "skipped: no C compiler"
    exit 77
  fi
  sed -n '/<!-- gcrypt-example:begin -->/,/<!-- gcrypt-example:end -->/p' "$ORV_DOC" |
    sed '1d;$d' >fenced.md
  [ "$(head -1 fenced.md)" = '```c' ] && [ "$(tail -1 fenced.md)" = '```' ] ||
    { fail "no C block between the gcrypt-example markers"; return; }
  sed '1d;$d' fenced.md >example.c
  # shellcheck disable=SC2046
  "$ORV_CC" -std=c99 -Wall -Wextra -Werror -o example example.c \
    $(pkg-config --cflags --libs libgcrypt) 2>cc.err || { fail "the example does not compile: $(cat cc.err)"; return; }
  ./example >example.out || fail "the example failed"
  [ "$(cat example.out)" = "$(doc_value ciphertext)" ] ||
    fail "the example prints $(cat example.out), the document says $(doc_value ciphertext)"
}
