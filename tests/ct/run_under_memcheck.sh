#!/usr/bin/env bash
# run_under_memcheck.sh <program> [--canary] [args...]
# Without --canary: the program must run clean under memcheck (no error, so
# no branch or address depends on a secret). With --canary: memcheck must
# report both a secret-dependent branch and a secret-dependent address,
# otherwise the check could not catch a leak and proves nothing.
set -u
program=$1; shift
log=$(mktemp)
trap 'rm -f "$log"' EXIT
valgrind --tool=memcheck --error-exitcode=99 --track-origins=yes --log-file="$log" "$program" "$@"
status=$?
if [ "${1:-}" = "--canary" ]; then
  grep -q "Conditional jump or move depends on uninitialised value" "$log" || { cat "$log"; echo "canary branch NOT reported"; exit 1; }
  grep -q "Use of uninitialised value of size" "$log" || { cat "$log"; echo "canary table index NOT reported"; exit 1; }
  echo "canary reported as expected"
  exit 0
fi
if [ "$status" -ne 0 ]; then cat "$log"; echo "memcheck reported secret-dependent behaviour (exit $status)"; exit 1; fi
echo "memcheck: clean"
