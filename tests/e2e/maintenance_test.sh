#!/usr/bin/env bash
# The installed product maintained through its cached setup program: a
# repair brings back a deleted file and changes nothing else; a change that
# deselects a component ($Docs=3) removes its files and folder and keeps the
# rest, and selecting it again ($Docs=4) installs them again.
source "$(dirname "$0")/e2e.sh"
e2e_begin "$@"

code='{4D5E6F70-8192-4A31-8D4E-5F6A7B8C9DAE}'
mkdir -p "$E2E_DIR/pkg/docs"
cp -r "$E2E_SOURCE/payload" "$E2E_DIR/pkg/payload"
printf 'The manual.\r\n' >"$E2E_DIR/pkg/docs/manual.txt"
e2e_build "$E2E_DIR/pkg" <<TOML
[product]
name = "E2E Maintenance"
version = "1.0"
publisher = "Example"
product_code = "$code"
default_folder = "<ProgramFiles64Folder>\\\\E2E Maintenance"
languages = [1033]
log_name = "E2EMaintenance"

[[components]]
name = "Main"
folder = "<INSTALLDIR>"
default_state = "fixed"
[[components.files]]
source = "payload/*"

[[components]]
name = "Docs"
folder = "<INSTALLDIR>\\\\docs"
[[components.files]]
source = "docs/manual.txt"
TOML

app=$WINEPREFIX/drive_c/Program\ Files/E2E\ Maintenance
entry="reg:HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$code"
e2e_run "$E2E_DIR/pkg/out/Setup.exe" /q2
check "the installation succeeds (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
check "the manual is installed" cmp -s "$app/docs/manual.txt" "$E2E_DIR/pkg/docs/manual.txt"
e2e_snapshot installed
quiet=$(e2e_value installed "$entry\\\"QuietUninstallString\"")
cached=${quiet#\"}
cached=${cached%%\"*}
check "the entry names the cached setup program" test -n "$cached"

# What every maintenance run may change besides its subject: its log and the
# installed database in the product cache.
e2e_allow 'file:C:\users\*\Temp\E2EMaintenance-*.log' "file:C:\\windows\\Installer\\$code\\Setup.dat"

rm "$app/readme.txt"
e2e_run "$cached" /repair /q2
check "the repair succeeds (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
check "the deleted file is back" cmp -s "$app/readme.txt" "$E2E_SOURCE/payload/readme.txt"
check "the repair's log is named for it" test -n "$(e2e_temp_file 'E2EMaintenance-*-Repair.log')"
e2e_snapshot repaired
check "the repair changes nothing else" e2e_compare installed repaired

e2e_run "$cached" /install '$Docs=3' /q2
check "the change succeeds (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
e2e_snapshot changed
e2e_allow "file:C:\\Program Files\\E2E Maintenance\\docs\\*" "$entry\\States\\\"Docs\""
check "the change removes only the component's files and its selection" e2e_compare repaired changed
check "its file is removed" e2e_differs repaired changed removed 'file:C:\Program Files\E2E Maintenance\docs\manual.txt'
check "and its folder" e2e_differs repaired changed removed 'file:C:\Program Files\E2E Maintenance\docs\'
check "the other component stays" cmp -s "$app/tool.dat" "$E2E_SOURCE/payload/tool.dat"

e2e_run "$cached" /install '$Docs=4' /q2
check "the change back succeeds (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
check "the manual is installed again" cmp -s "$app/docs/manual.txt" "$E2E_DIR/pkg/docs/manual.txt"
e2e_snapshot changed-back
check "and the machine is as after the repair" e2e_compare repaired changed-back
e2e_end
