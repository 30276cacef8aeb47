#!/usr/bin/env bash
# run_memcheck_suite.sh <gtest program> [gtest args...]
# Runs a test program under valgrind memcheck. Any memcheck error (invalid
# read or write, use of uninitialised memory, bad free) or a definitely or
# indirectly lost block fails the run, as does a failing test.
set -u
program=$1; shift
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# The suites replace allocation functions to refuse or inspect blocks; memcheck
# must leave those replacements in the program and watch the heap beneath.
valgrind --tool=memcheck --soname-synonyms=somalloc=nouserintercepts --leak-check=full --errors-for-leak-kinds=definite,indirect \
  --error-exitcode=97 --track-origins=yes --log-file="$log" "$program" --gtest_color=no "$@"
status=$?
if [ "$status" -eq 97 ]; then cat "$log"; echo "memcheck reported errors or leaks"; exit 1; fi
if [ "$status" -ne 0 ]; then tail -n 40 "$log"; echo "tests failed under memcheck (exit $status)"; exit 1; fi
grep -E "ERROR SUMMARY|definitely lost|indirectly lost" "$log"
exit 0
