#!/usr/bin/env bash
# Version 2 of a product with a code of its own removes version 1 first
# ([[upgrades]]): version 1's uninstaller runs silently as an update removal,
# its entry and the files only it had are gone, the files both have are
# there, and version 2 is complete; removing version 2 then leaves the
# machine as it was before version 1. A version 1 whose uninstall command
# is broken stops version 2 before it changed anything.
source "$(dirname "$0")/e2e.sh"
source "$(dirname "$0")/install_helpers.sh"
e2e_begin "$@"

old='{6A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9}'
new='{6A1B2C3D-4E5F-4071-8293-A4B5C6D7E8FA}'
# project VERSION CODE FILES MORE
project() {
  cat <<TOML
[product]
name = "E2E Upgrade Removal"
version = "$1"
publisher = "Example"
product_code = "$2"
default_folder = "<ProgramFiles64Folder>\\\\E2E Upgrade Removal"
languages = [1033]
log_name = "E2EUpRemoval"

[[components]]
name = "Main"
folder = "<INSTALLDIR>"
default_state = "fixed"
[[components.files]]
source = "payload/*"

[[registry]]
root = "HKLM"
key = "Software\\\\E2E Upgrade Removal"
name = "Version"
data = "$1"
${3:-}
TOML
}
e2e_payload "$E2E_DIR/v1" 'common.txt=in both versions' 'only1.txt=version 1 only'
project 1.0 "$old" | e2e_build "$E2E_DIR/v1"
e2e_payload "$E2E_DIR/v2" 'common.txt=in both versions' 'only2.txt=version 2 only'
project 2.0 "$new" "[[upgrades]]
product_code = \"$old\"
max_version = \"1.9\"" | e2e_build "$E2E_DIR/v2"
E2E_LOG_GLOB='E2EUpRemoval-*.log'

app=$WINEPREFIX/drive_c/Program\ Files/E2E\ Upgrade\ Removal
uninstall='reg:HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall'
e2e_snapshot before

e2e_run "$E2E_DIR/v1/out/Setup.exe" /q2
check "version 1 installs (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
e2e_snapshot v1
check "version 1's entry is written" test "$(e2e_value v1 "$uninstall\\$old\\\"DisplayVersion\"")" = 1.0
check "and marks it as this system's" test -n "$(e2e_value v1 "$uninstall\\$old\\\"VelVersion\"")"
sleep 1  # a log's name holds the second its run began

e2e_run "$E2E_DIR/v2/out/Setup.exe" /q2
check "version 2 installs over it (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
check "version 1's uninstaller ran as an update removal" e2e_log_has "^0007402C\|.*/remove /q /u /q2"
check "version 1's cleanup helper ends" e2e_wait_gone VelDel.exe
check "version 1's cached package is gone" e2e_wait_cache_gone "$old"
e2e_snapshot v2
check "version 1's entry is gone" e2e_not e2e_value v2 "$uninstall\\$old\\\"DisplayVersion\""
check "version 2's entry is there" test "$(e2e_value v2 "$uninstall\\$new\\\"DisplayVersion\"")" = 2.0
check "the file only version 1 had is gone" test ! -e "$app/only1.txt"
check "the file both have is there" cmp -s "$app/common.txt" "$E2E_DIR/v2/payload/common.txt"
check "version 2's own file is there" cmp -s "$app/only2.txt" "$E2E_DIR/v2/payload/only2.txt"
check "the value is version 2's" \
  test "$(e2e_value v2 'reg:HKEY_LOCAL_MACHINE\Software\E2E Upgrade Removal\"Version"')" = 2.0
check "version 2's cached package is there" test -f "$WINEPREFIX/drive_c/windows/Installer/$new/Setup.exe"

quiet=$(e2e_value v2 "$uninstall\\$new\\\"QuietUninstallString\"")
e2e_run_command_line "$quiet"
check "version 2 is removed (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
check "its cleanup helper ends" e2e_wait_gone VelDel.exe
e2e_restart
e2e_snapshot removed
e2e_allow_none
e2e_allow 'file:C:\users\*\Temp\E2EUpRemoval-*.log'
check "after the removal and the next start the machine is as before version 1" e2e_compare before removed

# A version 1 whose uninstall command names a program that is not there:
# version 2 stops before it changed anything, and says why.
e2e_run "$E2E_DIR/v1/out/Setup.exe" /q2
check "version 1 installs again (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
e2e_run reg add "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$old" /v QuietUninstallString \
  /d '"C:\nowhere\unins.exe" /S' /f
check "the command is broken" test "$E2E_EXIT" -eq 0
sleep 1
e2e_snapshot broken
e2e_run "$E2E_DIR/v2/out/Setup.exe" /q2
check "version 2 fails (exit code $E2E_EXIT, 6 expected)" test "$E2E_EXIT" -eq 6
check "the log names the failed uninstaller" e2e_log_has '^0007C01E\|.*\|RemoveProduct1\|"C:\\nowhere\\unins\.exe" /S'
e2e_snapshot refused
e2e_allow_none
e2e_allow 'file:C:\users\*\Temp\E2EUpRemoval-*.log'
check "and nothing changed" e2e_compare broken refused

# A version 1 whose entry offers only an uninstaller that asks the user
# (not this system's, no quiet command): the removal cannot run silently,
# so version 2 refuses to install (exit code 14).
e2e_run reg delete "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$old" /v QuietUninstallString /f
e2e_run reg delete "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$old" /v VelVersion /f
check "the entry is no longer this system's" test "$E2E_EXIT" -eq 0
sleep 1
e2e_snapshot asking
e2e_run "$E2E_DIR/v2/out/Setup.exe" /q2
check "version 2 refuses to install (exit code $E2E_EXIT, 14 expected)" test "$E2E_EXIT" -eq 14
check "the log shows the refusal" e2e_log_has '^0007A019\|.*\|0x80000800\|'
e2e_snapshot refused14
e2e_allow_none
e2e_allow 'file:C:\users\*\Temp\E2EUpRemoval-*.log'
check "and nothing changed" e2e_compare asking refused14
check "version 1 is still installed" test -f "$app/only1.txt"
e2e_end
