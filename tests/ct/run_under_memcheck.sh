#!/usr/bin/env bash
# run_under_memcheck.sh <program> [--canary [--reported-in <source file>]]
# Without --canary: the program must run clean under memcheck (no error, so
# no branch or address depends on a secret). With --canary: memcheck must
# report both a secret-dependent branch and a secret-dependent address,
# otherwise the check could not catch a leak and proves nothing; with
# --reported-in, a report must also name that source file, so the leak was
# seen where it was planted.
set -u
program=$1; shift
canary=""; reportedIn=""
if [ "${1:-}" = "--canary" ]; then
  canary=--canary; shift
  if [ "${1:-}" = "--reported-in" ]; then reportedIn=$2; shift 2; fi
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
valgrind --tool=memcheck --error-exitcode=99 --track-origins=yes --log-file="$log" "$program" $canary
status=$?
if [ -n "$canary" ]; then
  grep -q "Conditional jump or move depends on uninitialised value" "$log" || { cat "$log"; echo "canary branch NOT reported"; exit 1; }
  grep -q "Use of uninitialised value of size" "$log" || { cat "$log"; echo "canary table index NOT reported"; exit 1; }
  if [ -n "$reportedIn" ]; then
    grep -q "($reportedIn:" "$log" || { cat "$log"; echo "canary NOT reported in $reportedIn"; exit 1; }
  fi
  echo "canary reported as expected"
  exit 0
fi
if [ "$status" -ne 0 ]; then cat "$log"; echo "memcheck reported secret-dependent behaviour (exit $status)"; exit 1; fi
echo "memcheck: clean"
