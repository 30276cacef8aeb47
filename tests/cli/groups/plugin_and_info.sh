# shellcheck shell=bash
# runs: linux wine-on-request
group_plugin_and_info() {
  run 0 "info" info --plugin "$ORV_PLUGIN" || return
  local expected
  for expected in \
    "RegisterPluginVersion: 5" \
    'Class:              "Serpent"' \
    'Interface:          "IEncryptionAlgorithm"' \
    "Instance data:      [1-9][0-9]* bytes" \
    "PaddingBlockSize(): 16" \
    "no misuse seen"; do
    grep -q -- "$expected" out || fail "info lacks '$expected'"
  done
  # The declarations as the class registers them, from the golden list.
  local declaration listed=0
  while IFS= read -r declaration; do
    listed=$((listed + 1))
    grep -qF -- "$declaration" out || fail "info lacks '$declaration'"
  done <"$ORV_METHODS"
  [ "$listed" -gt 0 ] || fail "no declarations in $ORV_METHODS"
  [ "$(sed -n '/^Entries looked up/,/^RegisterPluginVersion/p' out | sed '1d;$d' | tr -d ' ' | tr '\n' ,)" \
    = "RegisterPluginVersion,REALBuildString,REALLockString,REALUnlockString,PluginRegisterClass," ] ||
    fail "info: lookups not listed in order: $(cat out)"
  # Without --plugin or the variable, the library beside the tool is used.
  run 0 "info, plug-in beside the tool" info && grep -q "OrvSerpent" out ||
    fail "the plug-in beside the tool was not found"
  local status=0
  ORVSERPENT_PLUGIN="$ORV_PLUGIN" tool info >out 2>err || status=$?
  # The path as the tool prints it: absolute, a Windows path under Wine.
  local shown=$ORV_PLUGIN
  [ "${runner[0]:-}" = wine ] && shown=$(winepath -w "$ORV_PLUGIN" 2>/dev/null)
  [ "$status" = 0 ] && grep -qF "$shown" out || fail "ORVSERPENT_PLUGIN ignored by info: $(head -1 out)"
  run 6 "info, missing plug-in" info --plugin ./nothing.so
}
