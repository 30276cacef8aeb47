#!/bin/sh
# The last line of every committed circuit header is the SHA-256 of the lines
# above it, so that an edit by hand, which would not recompute it, fails
# check.sh even in a header too slow to regenerate there.
#   digest.sh seal <header>    appends the digest line (run.sh, after the generator)
#   digest.sh check <header>   fails unless the last line is the digest of the others
set -eu
prefix='// sha256 of the lines above:'
body_digest() {
  sed '$d' "$1" | sha256sum | cut -d' ' -f1
}
case $1 in
  seal)
    digest=$(sha256sum <"$2" | cut -d' ' -f1)
    printf '%s %s\n' "$prefix" "$digest" >>"$2"
    ;;
  check)
    recorded=$(tail -n 1 "$2")
    expected="$prefix $(body_digest "$2")"
    if [ "$recorded" != "$expected" ]; then
      echo "$2: its last line is not the digest of the lines above (edited by hand?)"
      echo "  recorded: $recorded"
      echo "  computed: $expected"
      exit 1
    fi
    ;;
  *)
    echo "usage: digest.sh seal|check <header>" >&2
    exit 2
    ;;
esac
