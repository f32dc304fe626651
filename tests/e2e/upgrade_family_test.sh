#!/usr/bin/env bash
# Version 2 of a product with the same product code as version 1 removes
# version 1 first ([[upgrades]] without a code: the product's own earlier
# versions in a version range): version 1's cached uninstaller runs from the
# product cache folder before version 2 puts its own there, the files only
# version 1 had are gone, the shared ones stay, version 2 is complete and its
# removal leaves the machine as it was. Installing version 2 again removes
# nothing (only versions below it belong to the range).
source "$(dirname "$0")/e2e.sh"
source "$(dirname "$0")/install_helpers.sh"
e2e_begin "$@"

code='{8C3D4E5F-6071-4293-A4B5-C6D7E8F9A0B1}'
project() { # VERSION MORE
  cat <<TOML
[product]
name = "E2E Upgrade Family"
version = "$1"
publisher = "Example"
product_code = "$code"
default_folder = "<ProgramFiles64Folder>\\\\E2E Upgrade Family"
languages = [1033]
log_name = "E2EUpFamily"

[[components]]
name = "Main"
folder = "<INSTALLDIR>"
default_state = "fixed"
[[components.files]]
source = "payload/*"
${2:-}
TOML
}
e2e_payload "$E2E_DIR/v1" 'shared.txt=in both versions' 'old.txt=version 1 only'
project 1.0 | e2e_build "$E2E_DIR/v1"
e2e_payload "$E2E_DIR/v2" 'shared.txt=in both versions' 'new.txt=version 2 only'
project 2.0 '[[upgrades]]
min_version = "1.0"' | e2e_build "$E2E_DIR/v2"
E2E_LOG_GLOB='E2EUpFamily-*.log'
app=$WINEPREFIX/drive_c/Program\ Files/E2E\ Upgrade\ Family
entry="reg:HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$code"

e2e_snapshot before
e2e_run "$E2E_DIR/v1/out/Setup.exe" /q2
check "version 1 installs (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
check "with its own file" test -f "$app/old.txt"
sleep 1
e2e_run "$E2E_DIR/v2/out/Setup.exe" /q2
check "version 2 installs over it (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
check "version 1 was removed first" e2e_log_has '^0007402C\|.*\|E2E Upgrade Family\|.*/remove /q /u /q2'
e2e_snapshot v2
check "the file only version 1 had is gone" test ! -e "$app/old.txt"
check "the shared file is there" cmp -s "$app/shared.txt" "$E2E_DIR/v2/payload/shared.txt"
check "version 2's own file is there" cmp -s "$app/new.txt" "$E2E_DIR/v2/payload/new.txt"
check "the entry is version 2's" test "$(e2e_value v2 "$entry\\\"DisplayVersion\"")" = 2.0
check "the cached package is there" test -f "$WINEPREFIX/drive_c/windows/Installer/$code/Setup.exe"
check "and its database" test -f "$WINEPREFIX/drive_c/windows/Installer/$code/Setup.dat"

sleep 1
e2e_run "$E2E_DIR/v2/out/Setup.exe" /q2
check "version 2 again (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
check "removes nothing: its version is not in the range" e2e_not e2e_log_has '^0007402C\|'
check "and keeps the product complete" test -f "$app/new.txt"

e2e_snapshot again
quiet=$(e2e_value again "$entry\\\"QuietUninstallString\"")
e2e_run_command_line "$quiet"
check "version 2 is removed (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
check "its cleanup helper ends" e2e_wait_gone VelDel.exe
e2e_restart
e2e_snapshot removed
e2e_allow_none
# The second installation of version 2 found C:\windows\Installer there and
# so does not count it as its own: the empty folder stays (on Windows it is
# always there).
e2e_allow 'file:C:\users\*\Temp\E2EUpFamily-*.log' 'file:C:\windows\Installer\'
check "after the removal and the next start the machine is as before version 1" e2e_compare before removed
e2e_end
