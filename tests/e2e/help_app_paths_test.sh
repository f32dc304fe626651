#!/usr/bin/env bash
# Registrations beside the files: an App Paths entry (default value and
# "Path"), a help file in the help index, a type library and a COM DLL with
# an install command registered by the registration tool the package
# carries (extracted into the product cache folder). A registration that
# fails (a "type library" that is none) rolls back every one before it and
# leaves the machine as it was; removal takes each away again.
source "$(dirname "$0")/e2e.sh"
e2e_begin "$@"

payload=$(cd "$(dirname "$0")/payload" && pwd)
mkdir -p "$E2E_DIR/pkg/bin"
cp "$E2E_BUILD/tests/e2e_test_com_dll.dll" "$E2E_BUILD/tests/e2e_test_types.tlb" "$E2E_DIR/pkg/bin/"
cp "$E2E_BUILD/tests/e2e_tool_v1.exe" "$E2E_DIR/pkg/bin/E2EAppTool.exe"
cp "$payload/readme.txt" "$E2E_DIR/pkg/bin/E2EHelp.hlp"
cp "$payload/readme.txt" "$E2E_DIR/pkg/bin/not_types.tlb"

# build NAME CODE MORE: the package with the four registered files, and MORE as TOML.
build() {
  mkdir -p "$E2E_DIR/$1"
  cp -r "$E2E_DIR/pkg/bin" "$E2E_DIR/$1/"
  e2e_build "$E2E_DIR/$1" <<TOML
[product]
name = "E2E Help AppPaths"
version = "1.0"
publisher = "Example"
product_code = "$2"
default_folder = "<ProgramFiles64Folder>\\\\E2E Help AppPaths"
languages = [1033]
log_name = "E2EHelpApp"
flags = 0x3

[[components]]
name = "Main"
folder = "<INSTALLDIR>"
default_state = "fixed"
[[components.files]]
source = "bin/E2EAppTool.exe"
app_path = true
app_path_folders = "<INSTALLDIR>\\\\lib"
[[components.files]]
source = "bin/E2EHelp.hlp"
register = "help"
[[components.files]]
source = "bin/e2e_test_types.tlb"
register = "typelib"
register_order = 1
[[components.files]]
source = "bin/e2e_test_com_dll.dll"
register = "dll"
register_order = 2
install_command = "machine <INSTALLDIR>"
$3
TOML
}
code='{8F901234-5678-4E56-F7A8-B9CADBECFD0E}'
build good "$code" ''
build failing '{90123456-789A-4F67-A8B9-CADBECFD0E1F}' '
[[components.files]]
source = "bin/not_types.tlb"
register = "typelib"
register_order = 3
'

app='C:\Program Files\E2E Help AppPaths'
app_paths='reg:HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\App Paths\E2EAppTool.exe'
help_value='reg:HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\Help\"E2EHelp.hlp"'
class_key='reg:HKEY_LOCAL_MACHINE\Software\Classes\CLSID\{0E2E5E1F-7A3B-4C5D-9E8F-A1B2C3D4E5F6}'
type_key='reg:HKEY_LOCAL_MACHINE\Software\Classes\Typelib\{0E2E5E21-7A3B-4C5D-9E8F-A1B2C3D4E5F8}'
last_log() { e2e_temp_file 'E2EHelpApp-*.log'; }
e2e_allow 'file:C:\users\*\Temp\E2EHelpApp-*.log' 'file:C:\users\*\Temp\VelDel.exe' \
  'reg:HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\Session Manager\"PendingFileRenameOperations"'

e2e_snapshot before
e2e_run "$E2E_DIR/failing/out/Setup.exe" /q2
check "failing: the installation fails (exit code $E2E_EXIT)" test "$E2E_EXIT" -ne 0
log=$(last_log)
check "failing: the tool was extracted" test "$(grep -ac '^0007400F|.*\\regX64\.exe|0$' "$log")" -eq 1
check "failing: the App Paths entry was written" test "$(grep -ac '^00074014|.*E2EAppTool\.exe|' "$log")" -eq 1
check "failing: the help file was entered" test "$(grep -ac '^00074012|.*|0$' "$log")" -eq 1
check "failing: the type library and the DLL were registered" \
  test "$(grep -ac '^0007400C|.*\(e2e_test_types\.tlb\|e2e_test_com_dll\.dll\)|0$' "$log")" -eq 2
check "failing: the file that is no type library failed" \
  test "$(grep -ac '^0007400C|.*not_types\.tlb|[1-9][0-9]*$' "$log")" -eq 1
check "failing: the rollback unregistered both" test "$(grep -ac '^0007400D|.*|0$' "$log")" -eq 2
e2e_snapshot after-failing
check "failing: the machine is as it was" e2e_compare before after-failing

e2e_run "$E2E_DIR/good/out/Setup.exe" /q2
check "install: exit code 0 (not $E2E_EXIT)" test "$E2E_EXIT" -eq 0
e2e_snapshot installed
check "install: App Paths names the program" test "$(e2e_value installed "$app_paths"'\@')" = "$app"'\E2EAppTool.exe'
check "install: App Paths has its Path" test "$(e2e_value installed "$app_paths"'\"Path"')" = "$app"'\lib'
check "install: the help index names the folder" test "$(e2e_value installed "$help_value")" = "$app"
check "install: the DLL's class names it" \
  test "$(e2e_value installed "$class_key"'\InprocServer32\@')" = "$app"'\e2e_test_com_dll.dll'
check "install: DllInstall had the install command" \
  test "$(e2e_value installed "$class_key"'\"InstallCommand"')" = "machine $app"
check "install: the type library is registered" \
  test "$(e2e_value installed "$type_key"'\1.0\0\win64\@')" = "$app"'\e2e_test_types.tlb'
check "install: the tool is in the product cache folder" test -f "$WINEPREFIX/drive_c/windows/Installer/$code/regX64.exe"

entry="reg:HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$code"
e2e_run_command_line "$(e2e_value installed "$entry"'\"QuietUninstallString"')"
check "remove: exit code 0 (not $E2E_EXIT)" test "$E2E_EXIT" -eq 0
log=$(last_log)
check "remove: the App Paths entry was removed" test "$(grep -ac '^00074015|.*E2EAppTool\.exe$' "$log")" -eq 1
check "remove: the help entry was removed" test "$(grep -ac '^00074013|.*E2EHelp\.hlp|0$' "$log")" -eq 1
check "remove: the DLL before the type library" \
  test "$(grep -a '^0007400D|' "$log" | head -n 1 | grep -c 'e2e_test_com_dll.dll')" -eq 1
check "remove: the cleanup helper ends" e2e_wait_gone VelDel.exe
check "remove: the cached package is deleted" e2e_wait_cache_gone "$code"
e2e_snapshot removed
# Wine's prefix lacks the system's Help key, which the first help file
# creates; Windows has it from the start.
e2e_allow 'reg:HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\Help\'
check "remove: the machine is as before" e2e_compare before removed
e2e_end
