#!/usr/bin/env bash
# A per-user installation (install_scope 1) and its removal: the files go
# below the user's own folders, the shortcut into the user's Start menu, the
# registry value, the uninstall entry and the environment variable into the
# user's part of the registry; nothing of the machine's own changes, and the
# removal leaves everything as it was but for the logs.
source "$(dirname "$0")/e2e.sh"
source "$(dirname "$0")/install_helpers.sh"
e2e_begin "$@"

code='{CE907D2A-F3CC-4586-B7E3-92A4B5C6D748}'
pkg=$E2E_DIR/pkg
e2e_payload "$pkg" 'readme.txt=a per-user product'
e2e_build "$pkg" <<TOML
[product]
name = "E2E Per User"
version = "1.0"
publisher = "Example"
product_code = "$code"
default_folder = "<ProgramFiles64Folder>\\\\E2E Per User"
languages = [1033]
log_name = "E2EPerUser"
install_scope = 1

[[components]]
name = "Main"
folder = "<INSTALLDIR>"
default_state = "fixed"
[[components.files]]
source = "payload/readme.txt"

[[shortcuts]]
name = "E2E Per User Readme"
target = "<INSTALLDIR>\\\\readme.txt"
subfolder = "E2E Per User"

[[registry]]
root = "HKEY_ALL_USERS"
key = "Software\\\\E2E Per User"
name = "InstallFolder"
data = "<INSTALLDIR>"

[[environment]]
name = "E2E_PER_USER_HOME"
value = "<INSTALLDIR>"
scope = "system"
TOML

e2e_snapshot before
e2e_run "$pkg/out/Setup.exe" /q2
check "the installation succeeds (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
e2e_snapshot installed
user='C:\users\*'
e2e_allow "file:$user\\*" 'reg:HKEY_CURRENT_USER\*'
check "the installation changes nothing but the user's own" e2e_compare before installed
check "the file is below the user's folders" \
  e2e_differs before installed added "file:$user\\AppData\\Local\\Programs64\\E2E Per User\\readme.txt"
check "the shortcut is in the user's Start menu" \
  e2e_differs before installed added "file:$user\\Start Menu\\Programs\\E2E Per User\\E2E Per User Readme.lnk"
folder=$(e2e_value installed 'reg:HKEY_CURRENT_USER\Software\E2E Per User\"InstallFolder"')
check "the registry value names the folder ($folder)" test "${folder%\\E2E Per User}" != "$folder"
check "the environment variable is the user's (asked for the system's)" \
  test "$(e2e_value installed 'reg:HKEY_CURRENT_USER\Environment\"E2E_PER_USER_HOME"')" = "$folder"
entry="reg:HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$code"
check "the uninstall entry is the user's" test -n "$(e2e_value installed "$entry\\\"DisplayName\"")"

e2e_run_command_line "$(e2e_value installed "$entry\\\"QuietUninstallString\"")"
check "the removal succeeds (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
check "the cleanup helper ends" e2e_wait_gone VelDel.exe
e2e_restart
e2e_snapshot restarted
e2e_allow_none
# Two keys that a fresh Wine profile lacks stay, empty: the user's classes
# key, which the setup creates to redirect HKEY_CLASSES_ROOT (Windows always
# has it), and the user's Uninstall key above the product's entry.
e2e_allow 'file:C:\users\*\Temp\E2EPerUser-*.log' 'reg:HKEY_CURRENT_USER\Software\Classes\' \
  'reg:HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Uninstall\'
check "after the removal and the next start the machine is as it was" e2e_compare before restarted
e2e_end
