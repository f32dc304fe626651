#!/usr/bin/env bash
# A font file installed with the product: added to the font table and named
# under the Fonts key by its title; removed from both when the product is
# removed. An installation that fails after the font was added takes it
# away again and leaves the machine as it was; a file that holds no font
# fails the installation.
source "$(dirname "$0")/e2e.sh"
e2e_begin "$@"

payload=$(cd "$(dirname "$0")/payload" && pwd)
font=$(cd "$(dirname "$0")/font" && pwd)
mkdir -p "$E2E_DIR/pkg/bin" "$WINEPREFIX/drive_c/e2e-svc"
cp "$font/vel_e2e_box.ttf" "$E2E_BUILD/tests/e2e_test_service.exe" "$E2E_DIR/pkg/bin/"
cp "$payload/readme.txt" "$E2E_DIR/pkg/bin/not_a_font.ttf"

# build NAME CODE FONT MORE: a package installing FONT as a font, and MORE as TOML.
build() {
  mkdir -p "$E2E_DIR/$1"
  cp -r "$E2E_DIR/pkg/bin" "$E2E_DIR/$1/"
  e2e_build "$E2E_DIR/$1" <<TOML
[product]
name = "E2E Fonts"
version = "1.0"
publisher = "Example"
product_code = "$2"
default_folder = "<ProgramFiles64Folder>\\\\E2E Fonts"
languages = [1033]
log_name = "E2EFonts"
flags = 0x3

[[components]]
name = "Main"
folder = "<INSTALLDIR>"
default_state = "fixed"
[[components.files]]
source = "bin/$3"
register = "font"
font_title = "Vel E2E Box (TrueType)"
[[components.files]]
source = "bin/e2e_test_service.exe"

$4
TOML
}
build good '{5C6D7E8F-9012-4B23-C4D5-E6F7A8B9CADB}' vel_e2e_box.ttf ''
build failing '{6D7E8F90-1234-4C34-D5E6-F7A8B9CADBEC}' vel_e2e_box.ttf '
[[services]]
name = "VelE2EFontFails"
program = "<INSTALLDIR>\\e2e_test_service.exe"
arguments = "--service --fail-start --marker C:\\e2e-svc\\marker.txt"
start = "demand"
'
build nofont '{7E8F9012-3456-4D45-E6F7-A8B9CADBECFD}' not_a_font.ttf ''

font_value='reg:HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\Fonts\"Vel E2E Box (TrueType)"'
app='C:\Program Files\E2E Fonts'
last_log() { e2e_temp_file 'E2EFonts-*.log'; }
# Wine keeps its own cache of every font file it has read; that is Wine's,
# not the installation's.
e2e_allow 'reg:HKEY_CURRENT_USER\Software\Wine\Fonts\Cache\*'
e2e_allow 'file:C:\users\*\Temp\E2EFonts-*.log' 'file:C:\e2e-svc\*' 'file:C:\users\*\Temp\VelDel.exe' \
  'reg:HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\Session Manager\"PendingFileRenameOperations"' \
  'reg:HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\ServiceCurrent\@'

e2e_snapshot before
e2e_run "$E2E_DIR/failing/out/Setup.exe" /q2
check "failing: the installation fails (exit code $E2E_EXIT)" test "$E2E_EXIT" -ne 0
log=$(last_log)
check "failing: the font was added" test "$(grep -ac '^00074010|[^|]*|[^|]*|.*vel_e2e_box.ttf|Vel E2E Box (TrueType)|0$' "$log")" -eq 1
e2e_snapshot after-failing
check "failing: the machine is as it was" e2e_compare before after-failing

e2e_run "$E2E_DIR/nofont/out/Setup.exe" /q2
check "no font: the installation fails (exit code $E2E_EXIT)" test "$E2E_EXIT" -ne 0
log=$(last_log)
check "no font: error 14 traced" test "$(grep -ac '^00074010|.*not_a_font.ttf|Vel E2E Box (TrueType)|14$' "$log")" -eq 1
e2e_snapshot after-nofont
check "no font: the machine is as it was" e2e_compare before after-nofont

e2e_run "$E2E_DIR/good/out/Setup.exe" /q2
check "install: exit code 0 (not $E2E_EXIT)" test "$E2E_EXIT" -eq 0
e2e_snapshot installed
check "install: the Fonts value names the installed file" \
  test "$(e2e_value installed "$font_value")" = "$app"'\vel_e2e_box.ttf'

entry='reg:HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\{5C6D7E8F-9012-4B23-C4D5-E6F7A8B9CADB}'
e2e_run_command_line "$(e2e_value installed "$entry"'\"QuietUninstallString"')"
check "remove: exit code 0 (not $E2E_EXIT)" test "$E2E_EXIT" -eq 0
log=$(last_log)
check "remove: the font was removed" test "$(grep -ac '^00074011|.*vel_e2e_box.ttf|Vel E2E Box (TrueType)|' "$log")" -eq 1
check "remove: the cleanup helper ends" e2e_wait_gone VelDel.exe
check "remove: the cached package is deleted" e2e_wait_cache_gone '{5C6D7E8F-9012-4B23-C4D5-E6F7A8B9CADB}'
e2e_snapshot removed
check "remove: the machine is as before" e2e_compare before removed
e2e_end
