#!/usr/bin/env bash
# Repair with the cached setup program (/repair /q2): a deleted file, a
# deleted shortcut, INI file and registry value come back; a changed file under the default rule ("newer") stays as the user
# left it, since it is now the newer one, while one under "always" gets its
# contents back. Nothing else changes but the logs and the saved database.
source "$(dirname "$0")/e2e.sh"
source "$(dirname "$0")/install_helpers.sh"
e2e_begin "$@"

code='{8A5C3E96-BF88-4142-D3AF-5E6071829304}'
pkg=$E2E_DIR/pkg
e2e_payload "$pkg" 'deleted.txt=deleted by the user' 'changed_newer.txt=changed by the user, newer rule' \
  'changed_always.txt=changed by the user, always rule' 'untouched.txt=left alone'
e2e_build "$pkg" <<TOML
[product]
name = "E2E Repair"
version = "1.0"
publisher = "Example"
product_code = "$code"
default_folder = "<ProgramFiles64Folder>\\\\E2E Repair"
languages = [1033]
log_name = "E2ERepair"

[[components]]
name = "Main"
folder = "<INSTALLDIR>"
default_state = "fixed"
$(for name in deleted changed_newer untouched; do printf '[[components.files]]\nsource = "payload/%s.txt"\n' $name; done)
[[components.files]]
source = "payload/changed_always.txt"
install = "always"

[[registry]]
root = "HKEY_ALL_USERS"
key = "Software\\\\E2E Repair"
name = "InstallFolder"
data = "<INSTALLDIR>"

[[shortcuts]]
name = "E2E Repair Notes"
target = "<INSTALLDIR>\\\\untouched.txt"
subfolder = "E2E Repair"

[[ini]]
file = "<INSTALLDIR>\\\\settings.ini"
section = "Paths"
key = "Data"
value = "<INSTALLDIR>\\\\data"
TOML
app=$WINEPREFIX/drive_c/Program\ Files/E2E\ Repair

e2e_run "$pkg/out/Setup.exe" /q2
check "the installation succeeds (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
e2e_snapshot installed
cached=$(e2e_cached_setup installed "$code")
check "the setup program is cached" test -f "$cached"

menu=$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs/E2E\ Repair
check "the shortcut is made" test -f "$menu/E2E Repair Notes.lnk"
check "the INI file is written" grep -aq '^Data=' "$app/settings.ini"
rm -- "$app/deleted.txt" "$app/settings.ini" "$menu/E2E Repair Notes.lnk"
e2e_run reg delete 'HKLM\Software\E2E Repair' /v InstallFolder /f
printf 'the user changed this\n' >"$app/changed_newer.txt"
printf 'the user changed this too\n' >"$app/changed_always.txt"
e2e_snapshot changed
e2e_run "$cached" /repair /q2
check "the repair succeeds (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
e2e_snapshot repaired
check "the deleted file comes back" cmp -s "$pkg/payload/deleted.txt" "$app/deleted.txt"
check "the file changed under the newer rule stays changed" grep -qx 'the user changed this' "$app/changed_newer.txt"
check "the file changed under the always rule gets its contents back" \
  cmp -s "$pkg/payload/changed_always.txt" "$app/changed_always.txt"
check "the registry value comes back" \
  test "$(e2e_value repaired 'reg:HKEY_LOCAL_MACHINE\Software\E2E Repair\"InstallFolder"')" = 'C:\Program Files\E2E Repair'
check "the shortcut comes back" test -f "$menu/E2E Repair Notes.lnk"
check "the INI value comes back" grep -aq '^Data=C:\\Program Files\\E2E Repair\\data' "$app/settings.ini"
check "the untouched file is left" cmp -s "$pkg/payload/untouched.txt" "$app/untouched.txt"
check "the repair's log is written" test -n "$(e2e_temp_file 'E2ERepair-*-Repair.log')"

# The new shortcut differs from the deleted one in the times of its target
# that its item list holds (the last access among them).
e2e_allow 'file:C:\ProgramData\Microsoft\Windows\Start Menu\Programs\E2E Repair\E2E Repair Notes.lnk'
e2e_allow 'file:C:\Program Files\E2E Repair\changed_newer.txt' 'file:C:\users\*\Temp\E2ERepair-*.log' \
  "file:C:\\windows\\Installer\\$code\\Setup.dat"
check "after the repair the machine is as installed but for the user's newer file" e2e_compare installed repaired
e2e_end
