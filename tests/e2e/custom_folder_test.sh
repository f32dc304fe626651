#!/usr/bin/env bash
# An installation into a folder given on the command line
# (/install:C:\E2E Custom Apps\Product): the files, the registry value that
# names the folder and the shortcut's target follow it, the default folder is
# never made, and the removal takes the folder away with everything else.
source "$(dirname "$0")/e2e.sh"
source "$(dirname "$0")/install_helpers.sh"
e2e_begin "$@"

code='{DFA18E3B-04DD-4697-C8F4-A3B5C6D7E859}'
pkg=$E2E_DIR/pkg
mkdir -p "$pkg/payload/docs"
e2e_payload "$pkg" 'program.txt=the program'
printf 'the manual\n' >"$pkg/payload/docs/manual.txt"
e2e_build "$pkg" <<TOML
[product]
name = "E2E Custom"
version = "1.0"
publisher = "Example"
product_code = "$code"
default_folder = "<ProgramFiles64Folder>\\\\E2E Custom"
languages = [1033]
log_name = "E2ECustom"

[[components]]
name = "Main"
folder = "<INSTALLDIR>"
default_state = "fixed"
[[components.files]]
source = "payload/**"

[[shortcuts]]
name = "E2E Custom Manual"
target = "<INSTALLDIR>\\\\docs\\\\manual.txt"
subfolder = "E2E Custom"

[[registry]]
root = "HKEY_ALL_USERS"
key = "Software\\\\E2E Custom"
name = "InstallFolder"
data = "<INSTALLDIR>"
TOML
custom='C:\E2E Custom Apps\Product'
root=$WINEPREFIX/drive_c/E2E\ Custom\ Apps

e2e_snapshot before
e2e_run "$pkg/out/Setup.exe" /q2 "/install:$custom"
check "the installation succeeds (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
e2e_snapshot installed
check "the files are in the folder given" cmp -s "$pkg/payload/docs/manual.txt" "$root/Product/docs/manual.txt"
check "all of them" cmp -s "$pkg/payload/program.txt" "$root/Product/program.txt"
check "the default folder is not made" test ! -e "$WINEPREFIX/drive_c/Program Files/E2E Custom"
check "the registry value names the folder given" \
  test "$(e2e_value installed 'reg:HKEY_LOCAL_MACHINE\Software\E2E Custom\"InstallFolder"')" = "$custom"
check "the shortcut points into it" grep -aq 'E2E Custom Apps.Product.docs.manual\.txt' \
  "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/E2E Custom/E2E Custom Manual.lnk"

e2e_run_command_line "$(e2e_entry_value installed "$code" QuietUninstallString)"
check "the removal succeeds (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
check "the cleanup helper ends" e2e_wait_gone VelDel.exe
e2e_restart
e2e_snapshot restarted
e2e_allow 'file:C:\users\*\Temp\E2ECustom-*.log'
check "after the removal and the next start the machine is as it was" e2e_compare before restarted
e2e_end
