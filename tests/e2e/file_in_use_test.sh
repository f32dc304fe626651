#!/usr/bin/env bash
# A file in use is replaced at the next start: version 1 of a product is
# installed, a program holds one of its files open without sharing, and
# version 2 (same product code, changed contents) is installed with /q2. The
# run ends with exit code 12 (a restart is needed), PendingFileRenameOperations
# holds the temporary copy and the target, the other file is replaced at once,
# and after the holder has ended and the machine has restarted the target has
# the new contents and nothing of the temporary copy is left; the removal
# then leaves the machine as it was.
source "$(dirname "$0")/e2e.sh"
source "$(dirname "$0")/install_helpers.sh"
e2e_begin "$@"

code='{3C1E9A52-7B44-4D0E-9F6B-1A2C3D4E5F60}'
project() { # VERSION
  cat <<TOML
[product]
name = "E2E In Use"
version = "$1"
publisher = "Example"
product_code = "$code"
default_folder = "<ProgramFiles64Folder>\\\\E2E In Use"
languages = [1033]
log_name = "E2EInUse"

[[components]]
name = "Main"
folder = "<INSTALLDIR>"
default_state = "fixed"
[[components.files]]
source = "payload/*"
TOML
}
e2e_payload "$E2E_DIR/v1" 'locked.dat=locked, version 1' 'free.dat=free, version 1'
project 1.0 | e2e_build "$E2E_DIR/v1"
e2e_payload "$E2E_DIR/v2" 'locked.dat=locked, version 2' 'free.dat=free, version 2'
project 2.0 | e2e_build "$E2E_DIR/v2"
app=$WINEPREFIX/drive_c/Program\ Files/E2E\ In\ Use
E2E_LOG_GLOB='E2EInUse-*.log'

e2e_snapshot before
e2e_run "$E2E_DIR/v1/out/Setup.exe" /q2
check "version 1 is installed (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
check "with its file" grep -qx 'locked, version 1' "$app/locked.dat"
e2e_snapshot v1

check "the file is held open" e2e_hold 'C:\Program Files\E2E In Use\locked.dat'
e2e_run "$E2E_DIR/v2/out/Setup.exe" /q2
check "installing version 2 asks for a restart (exit code $E2E_EXIT, 12 expected)" test "$E2E_EXIT" -eq 12
check "the free file is replaced at once" grep -qx 'free, version 2' "$app/free.dat"
check "the held file is left as it was" grep -qx 'locked, version 1' "$app/locked.dat"
check "the new contents wait beside it" grep -qx 'locked, version 2' "$app/locked.dat._tm"
check "the log names the rename at restart" e2e_log_has '\|VLS:Q0001\|[^|]*\|C:\\Program Files\\E2E In Use\\locked\.dat\._tm\|C:\\Program Files\\E2E In Use\\locked\.dat'
e2e_pending_renames >"$E2E_DIR/pending.txt"
check "PendingFileRenameOperations moves the temporary copy onto the target, and nothing else" \
  test "$(cat "$E2E_DIR/pending.txt")" = '\??\C:\Program Files\E2E In Use\locked.dat._tm
!\??\C:\Program Files\E2E In Use\locked.dat'
check "the holder ends" e2e_release
e2e_restart
check "after the restart the target has the new contents" grep -qx 'locked, version 2' "$app/locked.dat"
check "the temporary copy is gone" test ! -e "$app/locked.dat._tm"
e2e_snapshot restarted
entry="reg:HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$code"
e2e_allow 'file:C:\Program Files\E2E In Use\free.dat' 'file:C:\Program Files\E2E In Use\locked.dat' \
  "file:C:\\windows\\Installer\\$code\\*" 'file:C:\users\*\Temp\E2EInUse-*.log' \
  "$entry\\\"DisplayVersion\"" "$entry\\\"Version\"" "$entry\\\"VersionMajor\"" "$entry\\\"VersionMinor\"" \
  "$entry\\\"VezPath\""
check "only the two files, the cached setup, the entry's version and the source changed" e2e_compare v1 restarted
check "the product is registered as version 2" test "$(e2e_entry_value restarted "$code" DisplayVersion)" = 2.0

e2e_run_command_line "$(e2e_entry_value restarted "$code" QuietUninstallString)"
check "the removal succeeds (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
check "the cleanup helper ends" e2e_wait_gone VelDel.exe
e2e_restart
e2e_snapshot removed
e2e_allow_none
# The folder of the product caches, which Windows always has, stays: version 1
# created it, and version 2's database, which replaced version 1's, only
# records the product's own cache folder below it as made by the setup.
e2e_allow 'file:C:\users\*\Temp\E2EInUse-*.log' 'file:C:\windows\Installer\'
check "after the removal and the next start the machine is as it was" e2e_compare before removed
e2e_end
