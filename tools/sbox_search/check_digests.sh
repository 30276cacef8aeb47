#!/bin/sh
# Every committed circuit header must carry the digest of its text
# (digest.sh): a hand edit, which would not recompute it, fails. No
# generator needed, so the test suite runs it in every native build.
#   check_digests.sh <circuit folder>
#   check_digests.sh --canary <circuit folder> <work folder>
# The canary copies a header into the work folder, changes one gate line
# the way a hand edit would, and fails unless the check then fails.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
if [ "$1" = --canary ]; then
  mkdir -p "$3"
  cp "$2/sbox_circuits_vector.h" "$3/"
  sed -i '0,/ = x0 ^ /s// = x0 \& /' "$3/sbox_circuits_vector.h"
  if cmp -s "$2/sbox_circuits_vector.h" "$3/sbox_circuits_vector.h"; then
    echo "canary: no gate line to edit"
    exit 1
  fi
  if "$here/digest.sh" check "$3/sbox_circuits_vector.h"; then
    echo "canary: a header with an edited gate passed the digest check"
    exit 1
  fi
  echo "canary: the edited header failed the digest check, as it must"
  exit 0
fi
count=0
for header in "$1"/*.h; do
  "$here/digest.sh" check "$header"
  count=$((count + 1))
done
[ "$count" -gt 0 ] || { echo "no headers in $1"; exit 1; }
echo "generated headers: $count, each carries the digest of its text"
