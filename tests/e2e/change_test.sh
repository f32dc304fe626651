#!/usr/bin/env bash
# Change with the cached setup program: a product with a fixed component and
# an optional one is installed with the optional one deselected ($Extras=3);
# running the cached setup with /install and $Extras=4 (selected) adds its
# files and registry value, and a further run with $Extras=3 takes them away
# again, leaving the rest as it was after the first installation; the
# package run once more without selections leaves them out, as remembered.
source "$(dirname "$0")/e2e.sh"
source "$(dirname "$0")/install_helpers.sh"
e2e_begin "$@"

code='{9B6D4FA7-C099-4253-E4B0-6F718293A415}'
pkg=$E2E_DIR/pkg
e2e_payload "$pkg" 'main.txt=the main part' 'extra_one.txt=the first extra' 'extra_two.txt=the second extra'
e2e_build "$pkg" <<TOML
[product]
name = "E2E Change"
version = "1.0"
publisher = "Example"
product_code = "$code"
default_folder = "<ProgramFiles64Folder>\\\\E2E Change"
languages = [1033]
log_name = "E2EChange"

[[components]]
name = "Main"
folder = "<INSTALLDIR>"
default_state = "fixed"
[[components.files]]
source = "payload/main.txt"

[[components]]
name = "Extras"
folder = "<INSTALLDIR>\\\\extras"
[[components.files]]
source = "payload/extra_*.txt"

[[registry]]
root = "HKEY_ALL_USERS"
key = "Software\\\\E2E Change"
name = "Extras"
data = "<INSTALLDIR>\\\\extras"
component = "Extras"
TOML
app=$WINEPREFIX/drive_c/Program\ Files/E2E\ Change
extras_present() { test -f "$app/extras/extra_one.txt" && test -f "$app/extras/extra_two.txt"; }

e2e_snapshot before
e2e_run "$pkg/out/Setup.exe" /q2 '$Extras=3'
check "the installation without the extras succeeds (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
e2e_snapshot without
check "the main file is installed" cmp -s "$pkg/payload/main.txt" "$app/main.txt"
check "the extras are not" test ! -e "$app/extras"
cached=$(e2e_cached_setup without "$code")
check "the setup program is cached" test -f "$cached"

e2e_run "$cached" /install /q2 '$Extras=4'
check "adding the extras succeeds (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
e2e_snapshot with
check "the extras' files appear" extras_present
check "the extras' registry value is written" \
  test "$(e2e_value with 'reg:HKEY_LOCAL_MACHINE\Software\E2E Change\"Extras"')" = 'C:\Program Files\E2E Change\extras'
states="reg:HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$code\\States\\\"Extras\""
check "the extras are remembered as not selected" test "$(e2e_value without "$states")" = dword:00000002
check "then as selected" test "$(e2e_value with "$states")" = dword:00000003
# The remembered selection of the extras changes too.
e2e_allow "$states" 'file:C:\Program Files\E2E Change\extras\' 'file:C:\Program Files\E2E Change\extras\*' \
  'reg:HKEY_LOCAL_MACHINE\Software\E2E Change\' 'reg:HKEY_LOCAL_MACHINE\Software\E2E Change\"Extras"' \
  'file:C:\users\*\Temp\E2EChange-*.log' "file:C:\\windows\\Installer\\$code\\Setup.dat"
check "adding them changes nothing else" e2e_compare without with

e2e_run "$cached" /install /q2 '$Extras=3'
check "taking the extras away succeeds (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
e2e_snapshot again
check "the extras' files go" e2e_not extras_present
check "the main file stays" cmp -s "$pkg/payload/main.txt" "$app/main.txt"
e2e_allow_none
e2e_allow 'file:C:\users\*\Temp\E2EChange-*.log' "file:C:\\windows\\Installer\\$code\\Setup.dat"
check "then the machine is as after the installation without them" e2e_compare without again

# The package itself, run again without selections, takes the remembered ones.
e2e_run "$pkg/out/Setup.exe" /q2
check "installing again succeeds (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
check "and leaves the extras out, as remembered" e2e_not extras_present
check "and the main file in place" cmp -s "$pkg/payload/main.txt" "$app/main.txt"
e2e_end
