# shellcheck shell=bash
# Sourced by the audits that prove themselves on code with faults planted on
# purpose: the audit's report must name every planted fault, or the audit
# has gone blind to that kind.
#
#   require_every_planted_fault <noun> <report> <pattern format> <item>...
# Prints the report, then one line for each item whose pattern (the format
# with the item in place of %s, an anchored grep pattern over the report's
# lines) matches nothing; exits 0 only when every item matched, and never
# when there is no item: a fixture whose planted code went missing proves
# nothing.
require_every_planted_fault() {
  local noun=$1 report=$2 format=$3
  shift 3
  printf '%s\n' "$report"
  if [ $# -eq 0 ]; then
    echo "no planted $noun to look for"
    exit 1
  fi
  local missing=0 item pattern
  for item in "$@"; do
    # shellcheck disable=SC2059  # the format is the caller's pattern
    printf -v pattern "$format" "$item"
    if ! grep -q "$pattern" <<<"$report"; then
      echo "planted $noun NOT reported: $item"
      missing=1
    fi
  done
  [ $missing -eq 0 ] && echo "every planted $noun reported"
  exit $missing
}
