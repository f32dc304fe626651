#!/usr/bin/env bash
# The comparison catches what changed behind its back: a file's contents
# rewritten with its size and write time kept, an attribute set, registry
# values changed (one byte deep in long binary data), a file removed and one
# added; each is reported, and only
# naming all of them lets the comparison pass.
source "$(dirname "$0")/e2e.sh"
e2e_begin "$@"

probe=$WINEPREFIX/drive_c/e2e-probe
mkdir -p "$probe"
printf 'original contents\r\n' >"$probe/data.txt"
printf 'attributes\r\n' >"$probe/flags.txt"
printf 'going\r\n' >"$probe/gone.txt"
e2e_run reg add 'HKCU\Software\E2E Probe' /v Setting /d old /f
e2e_run reg add 'HKCU\Software\E2E Probe' /v Other /d stays /f
# A value name with "=" and a backslash, and binary data long enough to go
# on over several lines of the export.
e2e_run reg add 'HKCU\Software\E2E Probe' /v 'odd=name\part' /d odd /f
long=$(printf '%02x' $(seq 0 199) | tr -d '\n')
e2e_run reg add 'HKCU\Software\E2E Probe' /v Long /t REG_BINARY /d "$long" /f
e2e_snapshot before
check "a snapshot holds the file's SHA-256" \
  grep -aqF "file:C:\\e2e-probe\\data.txt	size=19 attributes=A sha256=$(sha256sum "$probe/data.txt" | cut -d' ' -f1)" \
  "$E2E_DIR/snapshots/before.files"
check "a snapshot holds the registry value" \
  grep -aqF 'reg:HKEY_CURRENT_USER\Software\E2E Probe\"Setting"	"old"' "$E2E_DIR/snapshots/before.registry"
check "a snapshot holds a value name with = and \\" \
  grep -aqF 'reg:HKEY_CURRENT_USER\Software\E2E Probe\"odd=name\\part"	"odd"' "$E2E_DIR/snapshots/before.registry"
check "a snapshot holds long binary data on one line" \
  grep -aqF "reg:HKEY_CURRENT_USER\\Software\\E2E Probe\\\"Long\"	hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,17,18,19,1a,1b,1c,1d,1e,1f,20,21,22,23,24,25,26,27,28,29,2a,2b,2c,2d,2e,2f,30" \
  "$E2E_DIR/snapshots/before.registry"

# Behind its back.
touch -r "$probe/data.txt" "$E2E_DIR/data.time"
printf 'replaced contents\r\n' >"$probe/data.txt"
touch -r "$E2E_DIR/data.time" "$probe/data.txt"
e2e_run attrib +h 'C:\e2e-probe\flags.txt'
e2e_run reg add 'HKCU\Software\E2E Probe' /v Setting /d new /f
e2e_run reg add 'HKCU\Software\E2E Probe' /v Long /t REG_BINARY /d "${long:0:300}ff${long:302}" /f
rm "$probe/gone.txt"
printf 'new\r\n' >"$probe/new.txt"
e2e_snapshot after

check "the comparison fails" e2e_not e2e_compare before after
report=$E2E_DIR/snapshots/before-after.diff
check "the rewritten file is reported" e2e_differs before after changed 'file:C:\e2e-probe\data.txt'
check "with its old and new hash" grep -aq 'data.txt.*sha256=.*  ->  .*sha256=' "$report"
check "the attribute is reported" e2e_differs before after changed 'file:C:\e2e-probe\flags.txt'
check "with its old and new letters" grep -aq 'flags.txt	size=12 attributes=A sha256=[0-9a-f]*  ->  size=12 attributes=HA ' "$report"
check "the value is reported" e2e_differs before after changed 'reg:HKEY_CURRENT_USER\Software\E2E Probe\"Setting"'
check "with its old and new data" grep -aqF '"Setting"	"old"  ->  "new"' "$report"
check "the byte changed deep in the binary value is reported" \
  e2e_differs before after changed 'reg:HKEY_CURRENT_USER\Software\E2E Probe\"Long"'
check "the removed file is reported" e2e_differs before after removed 'file:C:\e2e-probe\gone.txt'
check "the added file is reported" e2e_differs before after added 'file:C:\e2e-probe\new.txt'
check "nothing else differs" test "$(grep -ac '^unexpected' "$report")" -eq 6

# Allowing all files still fails on the values; allowing all passes.
e2e_allow 'file:C:\e2e-probe\data.txt' 'file:C:\E2E-PROBE\FLAGS.TXT' 'file:C:\e2e-probe\?one.txt' 'file:C:\e2e-probe\new.*'
check "the comparison fails on the one left" e2e_not e2e_compare before after
check "which are the two values" test "$(grep -a '^unexpected' "$report" | cut -f3 | tr '\n' ' ')" = \
  'reg:HKEY_CURRENT_USER\Software\E2E Probe\"Long" reg:HKEY_CURRENT_USER\Software\E2E Probe\"Setting" '
e2e_allow 'reg:HKEY_CURRENT_USER\Software\E2E Probe\*'
check "with every difference allowed the comparison passes" e2e_compare before after
e2e_end
