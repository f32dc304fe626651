#!/usr/bin/env bash
# Newer packages of an installed product: an upgrade replaces the older
# program and texts but keeps a file marked to stay and never installs one
# marked to update only; the version rules keep a
# newer program against an older one whatever its time, and an older text,
# while a file marked "always" is replaced; a file in use is replaced at the
# next start (exit code 12).
source "$(dirname "$0")/e2e.sh"
e2e_begin "$@"

code='{3C4D5E6F-7081-4920-BC3D-4E5F6A7B8C9D}'
# package VERSION TOOL_MAJOR TEXT_TIME ALWAYS_TIME: the product in VERSION,
# E2ETool.exe in version TOOL_MAJOR, texts saying VERSION written at the times.
package() {
  local version=$1 tool=$2 texts=$3 always=$4 dir=$E2E_DIR/v$1
  mkdir -p "$dir/payload"
  cp "$E2E_BUILD/tests/e2e_tool_v$tool.exe" "$dir/payload/E2ETool.exe"
  touch -d "$texts" "$dir/payload/E2ETool.exe"
  for name in readme notes always optional; do printf '%s of version %s\r\n' "$name" "$version" >"$dir/payload/$name.txt"; done
  touch -d "$texts" "$dir/payload/readme.txt" "$dir/payload/notes.txt"
  touch -d "$always" "$dir/payload/always.txt"
  e2e_build "$dir" <<TOML
[product]
name = "E2E Upgrade"
version = "$version"
publisher = "Example"
product_code = "$code"
default_folder = "<ProgramFiles64Folder>\\\\E2E Upgrade"
languages = [1033]
log_name = "E2EUpgrade"

[[components]]
name = "Main"
folder = "<INSTALLDIR>"
default_state = "fixed"
[[components.files]]
source = "payload/E2ETool.exe"
[[components.files]]
source = "payload/readme.txt"
[[components.files]]
source = "payload/notes.txt"
install = "keep"
[[components.files]]
source = "payload/always.txt"
install = "always"
[[components.files]]
source = "payload/optional.txt"
install = "update_only"
TOML
}

app=$WINEPREFIX/drive_c/Program\ Files/E2E\ Upgrade
entry="reg:HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$code"
# installed NAME VERSION_DIR PAYLOAD: the installed file is that payload's.
installed() { cmp -s "$app/$1" "$E2E_DIR/v$2/payload/$1"; }

package 1.0 1 '2020-01-01 12:00' '2020-01-01 12:00'
package 2.0 2 '2021-01-01 12:00' '2021-01-01 12:00'
package 3.0 1 '2019-01-01 12:00' '2018-01-01 12:00'
package 4.0 2 '2022-01-01 12:00' '2022-01-01 12:00'
touch -d '2023-01-01 12:00' "$E2E_DIR/v3.0/payload/E2ETool.exe"  # older version, newer time

e2e_run "$E2E_DIR/v1.0/out/Setup.exe" /q2
check "version 1.0 installs (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
for name in E2ETool.exe readme.txt notes.txt always.txt; do check "1.0: $name installed" installed $name 1.0; done
e2e_snapshot v1

e2e_run "$E2E_DIR/v2.0/out/Setup.exe" /q2
check "the upgrade to 2.0 succeeds (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
e2e_snapshot v2
e2e_allow "file:C:\\Program Files\\E2E Upgrade\\E2ETool.exe" "file:C:\\Program Files\\E2E Upgrade\\readme.txt" \
  "file:C:\\Program Files\\E2E Upgrade\\always.txt" "file:C:\\windows\\Installer\\$code\\*" \
  'file:C:\users\*\Temp\E2EUpgrade-*.log' "$entry\\*"
check "the upgrade changes its files, its cache and its entry, nothing else" e2e_compare v1 v2
check "2.0: the newer program replaces the older" installed E2ETool.exe 2.0
check "2.0: the newer text replaces the older" installed readme.txt 2.0
check "2.0: the file marked to stay is kept" installed notes.txt 1.0
check "2.0: the file marked always is replaced" installed always.txt 2.0
check "2.0: the file marked to update only is never installed" test ! -e "$app/optional.txt"
check "2.0: the entry shows the new version" test "$(e2e_value v2 "$entry\\\"DisplayVersion\"")" = 2.0
check "2.0: the entry is one of the changes" e2e_differs v1 v2 changed "$entry\\\"DisplayVersion\""

e2e_run "$E2E_DIR/v3.0/out/Setup.exe" /q2
check "3.0 installs (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
check "3.0: an older program version is not installed, newer time or not" installed E2ETool.exe 2.0
check "3.0: an older text is not installed" installed readme.txt 2.0
check "3.0: the file marked always is replaced even by an older one" installed always.txt 3.0

# The readme is held open without sharing while 4.0 installs.
mkdir -p "$WINEPREFIX/drive_c/e2e-hold"
cp "$E2E_BUILD/tests/e2e_tool_v1.exe" "$WINEPREFIX/drive_c/e2e-hold/E2EHold.exe"
"$E2E_WINE" 'C:\e2e-hold\E2EHold.exe' hold 'C:\Program Files\E2E Upgrade\readme.txt' </dev/null >/dev/null 2>&1 &
holder=$!
for ((i = 0; i < 100; i++)); do pgrep -f E2EHold.exe >/dev/null && break; sleep 0.1; done
sleep 0.5
e2e_run "$E2E_DIR/v4.0/out/Setup.exe" /q2
check "4.0 with the readme in use needs a restart (exit code 12, not $E2E_EXIT)" test "$E2E_EXIT" -eq 12
check "4.0: a file not in use is replaced at once" installed always.txt 4.0
check "4.0: the readme in use is not yet replaced" installed readme.txt 2.0
e2e_run reg query 'HKLM\System\CurrentControlSet\Control\Session Manager' /v PendingFileRenameOperations
check "4.0: the replacement waits for the next start" grep -aq 'readme\.txt' "$E2E_OUTPUT"
kill "$holder" 2>/dev/null
wait "$holder" 2>/dev/null
e2e_restart
check "after the restart the readme is replaced" installed readme.txt 4.0
check "and nothing of the replacement is left" test -z "$(ls "$app" | grep -v -x -e E2ETool.exe -e readme.txt -e notes.txt -e always.txt)"
e2e_run reg query 'HKLM\System\CurrentControlSet\Control\Session Manager' /v PendingFileRenameOperations
check "and no rename is pending" e2e_not grep -aq 'readme\.txt' "$E2E_OUTPUT"
e2e_end
