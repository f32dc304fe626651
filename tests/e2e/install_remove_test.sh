#!/usr/bin/env bash
# A first installation with /q2 and its removal through the uninstall entry's
# QuietUninstallString: the files, the Start-menu shortcut, a registry value
# (beside another product's value under the same key), INI values (one in a
# file of its own, one in a file shared with other keys) and user environment
# variables (one of its own, one appended to an existing list) are installed
# and read back, and the removal
# leaves the machine as it was but for the two runs' logs, once the next
# start has deleted the cleanup helper (which cannot delete itself).
source "$(dirname "$0")/e2e.sh"
e2e_begin "$@"

code='{1A2B3C4D-5E6F-4708-9A1B-2C3D4E5F6A7B}'
mkdir -p "$E2E_DIR/pkg"
cp -r "$E2E_SOURCE/payload" "$E2E_DIR/pkg/payload"
e2e_build "$E2E_DIR/pkg" <<TOML
[product]
name = "E2E Install"
version = "1.0"
publisher = "Example"
product_code = "$code"
default_folder = "<ProgramFiles64Folder>\\\\E2E Install"
languages = [1033]
log_name = "E2EInstall"

[[components]]
name = "Main"
folder = "<INSTALLDIR>"
default_state = "fixed"
[[components.files]]
source = "payload/*"

[[shortcuts]]
name = "E2E Readme"
target = "<INSTALLDIR>\\\\readme.txt"
location = "start_menu"
subfolder = "E2E Install"
component = "Main"

[[registry]]
root = "HKEY_ALL_USERS"
key = "Software\\\\E2E Vendor\\\\Shared"
name = "InstallFolder"
data = "<INSTALLDIR>"
component = "Main"

[[registry]]
root = "HKEY_ALL_USERS"
key = "Software\\\\E2E Vendor\\\\Shared"
name = "LicenseKey"
data = "E2E-SECRET-4711"
hidden = true
component = "Main"

[[ini]]
file = "<INSTALLDIR>\\\\settings.ini"
section = "Paths"
key = "Data"
value = "<INSTALLDIR>\\\\data"
component = "Main"

[[ini]]
file = "<WindowsFolder>\\\\e2e-shared.ini"
section = "Paths"
key = "Data"
value = "<INSTALLDIR>\\\\data"
component = "Main"

[[environment]]
name = "E2E_INSTALL_HOME"
value = "<INSTALLDIR>"
scope = "user"
component = "Main"

[[environment]]
name = "E2E_INSTALL_LIST"
value = "<INSTALLDIR>\\\\bin"
scope = "user"
operation = "append"
component = "Main"
TOML

# Another product's value under the key the package writes to, an INI file
# with other keys in the section the package writes to, and a list variable
# the package appends to.
e2e_run reg add 'HKLM\Software\E2E Vendor\Shared' /v OtherProduct /d 'not ours' /f
printf '[Other]\r\nKeep=1\r\n[Paths]\r\nExisting=yes\r\n' >"$WINEPREFIX/drive_c/windows/e2e-shared.ini"
cp "$WINEPREFIX/drive_c/windows/e2e-shared.ini" "$E2E_DIR/e2e-shared.ini"
e2e_run reg add 'HKCU\Environment' /v E2E_INSTALL_LIST /d 'C:\first' /f
e2e_snapshot before
e2e_run "$E2E_DIR/pkg/out/Setup.exe" /q2
check "the installation succeeds (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
e2e_snapshot installed

app='file:C:\Program Files\E2E Install'
menu='file:C:\ProgramData\Microsoft\Windows\Start Menu\Programs\E2E Install'
entry="reg:HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$code"
e2e_allow "$app\\*" "$menu\\*" "file:C:\\windows\\Installer\\*" 'file:C:\users\*\Temp\E2EInstall-*.log' \
  'reg:HKEY_LOCAL_MACHINE\Software\E2E Vendor\Shared\"InstallFolder"' "$entry\\*" \
  'reg:HKEY_LOCAL_MACHINE\Software\E2E Vendor\Shared\"LicenseKey"' \
  'reg:HKEY_CURRENT_USER\Environment\"E2E_INSTALL_HOME"' 'reg:HKEY_CURRENT_USER\Environment\"E2E_INSTALL_LIST"' \
  'file:C:\windows\e2e-shared.ini'
check "the installation changes only what it installs" e2e_compare before installed
for name in readme.txt tool.dat; do
  check "$name is installed with its contents" grep -aqF \
    "$app\\$name	size=$(stat -c %s "$E2E_SOURCE/payload/$name") attributes=A sha256=$(sha256sum <"$E2E_SOURCE/payload/$name" | cut -d' ' -f1)" \
    "$E2E_DIR/snapshots/installed.files"
done
check "the shortcut is made" e2e_differs before installed added "$menu\\E2E Readme.lnk"
check "the shortcut points at the readme" grep -aq 'E2E Install.readme\.txt' \
  "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/E2E Install/E2E Readme.lnk"
check "the registry value holds the folder" \
  test "$(e2e_value installed 'reg:HKEY_LOCAL_MACHINE\Software\E2E Vendor\Shared\"InstallFolder"')" = 'C:\Program Files\E2E Install'
check "the hidden value is written" \
  test "$(e2e_value installed 'reg:HKEY_LOCAL_MACHINE\Software\E2E Vendor\Shared\"LicenseKey"')" = E2E-SECRET-4711
check "and never appears in the log" e2e_not grep -aq E2E-SECRET-4711 "$(e2e_temp_file 'E2EInstall-*-Install.log')"
check "the INI value is written" grep -aq '^Data=C:\\Program Files\\E2E Install\\data' \
  "$WINEPREFIX/drive_c/Program Files/E2E Install/settings.ini"
check "the shared INI file gets the value" grep -aq '^Data=C:\\Program Files\\E2E Install\\data' \
  "$WINEPREFIX/drive_c/windows/e2e-shared.ini"
check "and keeps its other keys" grep -aq '^Existing=yes' "$WINEPREFIX/drive_c/windows/e2e-shared.ini"
check "the list variable gets the folder appended" \
  test "$(e2e_value installed 'reg:HKEY_CURRENT_USER\Environment\"E2E_INSTALL_LIST"')" = 'C:\first;C:\Program Files\E2E Install\bin'
check "the environment variable holds the folder" \
  test "$(e2e_value installed 'reg:HKEY_CURRENT_USER\Environment\"E2E_INSTALL_HOME"')" = 'C:\Program Files\E2E Install'
check "the uninstall entry names the product" test "$(e2e_value installed "$entry\\\"DisplayName\"")" = "E2E Install"

quiet=$(e2e_value installed "$entry\\\"QuietUninstallString\"")
check "the uninstall entry has a QuietUninstallString" test -n "$quiet"
e2e_run_command_line "$quiet"
check "the removal succeeds (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
check "the cleanup helper ends" e2e_wait_gone VelDel.exe
check "the helper is left to the next start" test -f "$E2E_TEMP/VelDel.exe"
e2e_run reg query 'HKLM\System\CurrentControlSet\Control\Session Manager' /v PendingFileRenameOperations
check "which is to delete it" grep -aq 'VelDel\.exe' "$E2E_OUTPUT"
e2e_restart
e2e_snapshot restarted
e2e_allow_none
e2e_allow 'file:C:\users\*\Temp\E2EInstall-*.log'
# Taking the folder out of the list writes the variable as every change of
# an environment variable but a restore does: as REG_EXPAND_SZ. Its text is
# checked below.
e2e_allow 'reg:HKEY_CURRENT_USER\Environment\"E2E_INSTALL_LIST"'
check "after the next start the machine is as it was" e2e_compare before restarted
check "the other product's value survives" \
  test "$(e2e_value restarted 'reg:HKEY_LOCAL_MACHINE\Software\E2E Vendor\Shared\"OtherProduct"')" = 'not ours'
check "the shared INI file is as it was" cmp -s "$WINEPREFIX/drive_c/windows/e2e-shared.ini" "$E2E_DIR/e2e-shared.ini"
check "the list variable is as it was" \
  test "$(e2e_value restarted 'reg:HKEY_CURRENT_USER\Environment\"E2E_INSTALL_LIST"')" = 'C:\first'
check "the removal's log is written" test -n "$(e2e_temp_file 'E2EInstall-*-Remove.log')"
check "without the hidden value" e2e_not grep -aq E2E-SECRET-4711 "$(e2e_temp_file 'E2EInstall-*-Remove.log')"
e2e_end
