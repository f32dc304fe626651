#!/usr/bin/env bash
# A per-user installation (install_scope 1) puts the files, the product cache,
# the shortcut, the settings and the uninstall entry below the user's
# profile and HKEY_CURRENT_USER and nothing in the machine's folders or
# keys; its removal through the QuietUninstallString leaves the machine as
# it was once the next start has deleted the cleanup helper. Its COM DLL
# registers in the user's classes (the registration tool's "/c") and its
# App Paths entry is the user's too.
source "$(dirname "$0")/e2e.sh"
e2e_begin "$@"

code='{5E6F7081-92A3-4B42-9E5F-6A7B8C9DAEBF}'
mkdir -p "$E2E_DIR/pkg/bin"
cp -r "$E2E_SOURCE/payload" "$E2E_DIR/pkg/payload"
cp "$E2E_BUILD/tests/e2e_test_com_dll.dll" "$E2E_DIR/pkg/bin/"
cp "$E2E_BUILD/tests/e2e_tool_v1.exe" "$E2E_DIR/pkg/bin/PerUserTool.exe"
e2e_build "$E2E_DIR/pkg" <<TOML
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
source = "payload/*"
[[components.files]]
source = "bin/e2e_test_com_dll.dll"
register = "dll"
[[components.files]]
source = "bin/PerUserTool.exe"
app_path = true

[[shortcuts]]
name = "E2E Per User Readme"
target = "<INSTALLDIR>\\\\readme.txt"
location = "start_menu"
component = "Main"

[[registry]]
root = "HKEY_ALL_USERS"
key = "Software\\\\E2E Vendor\\\\Per User"
name = "InstallFolder"
data = "<INSTALLDIR>"
component = "Main"

[[registry]]
root = "HKEY_ALL_USERS"
key = "Software\\\\E2E Vendor"
TOML

e2e_snapshot before
e2e_run "$E2E_DIR/pkg/out/Setup.exe" /q2
check "the installation succeeds (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
e2e_snapshot installed
e2e_allow 'file:C:\users\*\AppData\*' 'file:C:\users\*\Temp\E2EPerUser-*.log' 'reg:HKEY_CURRENT_USER\*'
check "everything it installs is the user's" e2e_compare before installed
check "the files are in the user's programs folder" \
  e2e_differs before installed added 'file:C:\users\*\AppData\Local\Programs*\E2E Per User\readme.txt'
check "the shortcut is in the user's Start menu" \
  e2e_differs before installed added 'file:C:\users\*\AppData\Roaming\Microsoft\Windows\Start Menu\Programs\E2E Per User Readme.lnk'
entry="reg:HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$code"
check "the uninstall entry is the user's and names the user" \
  test "$(e2e_value installed "$entry\\\"DisplayName\"")" = "E2E Per User [$(basename "$(dirname "$E2E_TEMP")")]"
check "the DLL's class is the user's" \
  e2e_differs before installed added 'reg:HKEY_CURRENT_USER\Software\Classes\CLSID\{0E2E5E1F-7A3B-4C5D-9E8F-A1B2C3D4E5F6}\InprocServer32\@'
check "the App Paths entry is the user's" \
  e2e_differs before installed added 'reg:HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\App Paths\PerUserTool.exe\@'
check "the settings value is the user's" \
  e2e_differs before installed added 'reg:HKEY_CURRENT_USER\Software\E2E Vendor\Per User\"InstallFolder"'

quiet=$(e2e_value installed "$entry\\\"QuietUninstallString\"")
check "the entry has a QuietUninstallString" test -n "$quiet"
e2e_run_command_line "$quiet"
check "the removal succeeds (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
check "the cleanup helper ends" e2e_wait_gone VelDel.exe
e2e_restart
e2e_snapshot restarted
e2e_allow_none
e2e_allow 'file:C:\users\*\Temp\E2EPerUser-*.log'
# Two keys that every Windows has and a fresh Wine prefix lacks: the user's
# classes (made for the per-user installation's view of HKEY_CLASSES_ROOT)
# and the parent of the user's uninstall entries stay.
e2e_allow 'reg:HKEY_CURRENT_USER\Software\Classes\' \
  'reg:HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Uninstall\'
# The parents of the DLL's class key and of the App Paths entry stay empty,
# as the DLL's unregistration and the removal of the entry leave them.
e2e_allow 'reg:HKEY_CURRENT_USER\Software\Classes\CLSID\' \
  'reg:HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\App Paths\'
check "after the next start the machine is as it was" e2e_compare before restarted
check "the vendor's key, named by the project, is gone with its last value" \
  e2e_not grep -aqF 'reg:HKEY_CURRENT_USER\Software\E2E Vendor\' "$E2E_DIR/snapshots/restarted.registry"
e2e_end
