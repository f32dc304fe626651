#!/usr/bin/env bash
# Files that register themselves: a COM DLL (its DllRegisterServer, in the
# setup's process) and an executable COM server ("/RegServer") write their
# class keys when installed and take them away when removed; an
# installation that fails after the registration unregisters them again and
# leaves the machine as it was.
source "$(dirname "$0")/e2e.sh"
e2e_begin "$@"

mkdir -p "$E2E_DIR/pkg/bin" "$WINEPREFIX/drive_c/e2e-svc"
cp "$E2E_BUILD/tests/e2e_test_com_dll.dll" "$E2E_BUILD/tests/e2e_test_com_server.exe" \
  "$E2E_BUILD/tests/e2e_test_service.exe" "$E2E_DIR/pkg/bin/"

# build NAME CODE MORE: a package with both COM files (the server first by
# its order), and MORE as TOML.
build() {
  mkdir -p "$E2E_DIR/$1"
  cp -r "$E2E_DIR/pkg/bin" "$E2E_DIR/$1/"
  e2e_build "$E2E_DIR/$1" <<TOML
[product]
name = "E2E Self Registration"
version = "1.0"
publisher = "Example"
product_code = "$2"
default_folder = "<ProgramFiles64Folder>\\\\E2E Self Registration"
languages = [1033]
log_name = "E2ESelfReg"
flags = 0x3

[[components]]
name = "Main"
folder = "<INSTALLDIR>"
default_state = "fixed"
[[components.files]]
source = "bin/e2e_test_com_dll.dll"
register = "dll"
register_order = 2
[[components.files]]
source = "bin/e2e_test_com_server.exe"
register = "server"
register_order = 1
[[components.files]]
source = "bin/e2e_test_service.exe"

$3
TOML
}
build good '{3A4B5C6D-7E8F-4901-A2B3-C4D5E6F7A8B9}' ''
build failing '{4B5C6D7E-8F90-4A12-B3C4-D5E6F7A8B9CA}' '
[[services]]
name = "VelE2ERegFails"
program = "<INSTALLDIR>\\e2e_test_service.exe"
arguments = "--service --fail-start --marker C:\\e2e-svc\\marker.txt"
start = "demand"
'

classes='reg:HKEY_LOCAL_MACHINE\Software\Classes\CLSID'
dll_key="$classes"'\{0E2E5E1F-7A3B-4C5D-9E8F-A1B2C3D4E5F6}\InprocServer32\@'
server_key="$classes"'\{0E2E5E20-7A3B-4C5D-9E8F-A1B2C3D4E5F7}\LocalServer32\@'
app='C:\Program Files\E2E Self Registration'
last_log() { e2e_temp_file 'E2ESelfReg-*.log'; }
e2e_allow 'file:C:\users\*\Temp\E2ESelfReg-*.log' 'file:C:\e2e-svc\*' 'file:C:\users\*\Temp\VelDel.exe' \
  'reg:HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\Session Manager\"PendingFileRenameOperations"' \
  'reg:HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\ServiceCurrent\@'

e2e_snapshot before
e2e_run "$E2E_DIR/failing/out/Setup.exe" /q2
check "failing: the installation fails (exit code $E2E_EXIT)" test "$E2E_EXIT" -ne 0
log=$(last_log)
check "failing: both files were registered" test "$(grep -ac '^0007400C|[^|]*|[^|]*|.*|0$' "$log")" -eq 2
check "failing: the server before the DLL" \
  test "$(grep -a '^0007400C|' "$log" | head -n 1 | grep -c 'e2e_test_com_server.exe')" -eq 1
check "failing: the rollback unregistered both" test "$(grep -ac '^0007400D|[^|]*|[^|]*|.*|0$' "$log")" -eq 2
e2e_snapshot after-failing
check "failing: the machine is as it was" e2e_compare before after-failing

e2e_run "$E2E_DIR/good/out/Setup.exe" /q2
check "install: exit code 0 (not $E2E_EXIT)" test "$E2E_EXIT" -eq 0
e2e_snapshot installed
check "install: the DLL's class names it" test "$(e2e_value installed "$dll_key")" = "$app"'\e2e_test_com_dll.dll'
check "install: the server's class names it" \
  test "$(e2e_value installed "$server_key")" = "$app"'\e2e_test_com_server.exe'

entry='reg:HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\{3A4B5C6D-7E8F-4901-A2B3-C4D5E6F7A8B9}'
e2e_run_command_line "$(e2e_value installed "$entry"'\"QuietUninstallString"')"
check "remove: exit code 0 (not $E2E_EXIT)" test "$E2E_EXIT" -eq 0
log=$(last_log)
check "remove: the DLL before the server" \
  test "$(grep -a '^0007400D|' "$log" | head -n 1 | grep -c 'e2e_test_com_dll.dll')" -eq 1
check "remove: the cleanup helper ends" e2e_wait_gone VelDel.exe
check "remove: the cached package is deleted" e2e_wait_cache_gone '{3A4B5C6D-7E8F-4901-A2B3-C4D5E6F7A8B9}'
e2e_snapshot removed
check "remove: the machine is as before" e2e_compare before removed
e2e_end
