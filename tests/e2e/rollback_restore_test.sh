#!/usr/bin/env bash
# An installation that fails after it has already installed files and
# replaced an older one leaves the machine as it was before the run: a folder
# of the product cannot be written, so the file action fails at its last
# file; the rollback deletes the new files, moves the replaced file back from
# its set-aside copy and removes the folders it made. The machine is compared
# with a snapshot taken right before the run; only the run's log may differ.
source "$(dirname "$0")/e2e.sh"
e2e_begin "$@"

code='{7C3E9A51-24D8-4B6F-8E1A-5D2C9B0F3A65}'
app_path="$WINEPREFIX/drive_c/Program Files/E2E Rollback Restore"
mkdir -p "$E2E_DIR/pkg/payload/a" "$E2E_DIR/pkg/payload/locked"
printf 'first file\r\n' >"$E2E_DIR/pkg/payload/a/first.txt"
printf 'the new text of an old file\r\n' >"$E2E_DIR/pkg/payload/a/old.txt"
printf 'cannot be written\r\n' >"$E2E_DIR/pkg/payload/locked/blocked.txt"
e2e_build "$E2E_DIR/pkg" <<TOML
[product]
name = "E2E Rollback Restore"
version = "1.0"
publisher = "Example"
product_code = "$code"
default_folder = "<ProgramFiles64Folder>\\\\E2E Rollback Restore"
languages = [1033]
log_name = "E2ERestore"

[[components]]
name = "Main"
folder = "<INSTALLDIR>"
default_state = "fixed"
[[components.files]]
source = "payload/a/*"
target = "<INSTALLDIR>\\\\a"
[[components.files]]
source = "payload/locked/*"
target = "<INSTALLDIR>\\\\locked"

[[registry]]
root = "HKEY_ALL_USERS"
key = "Software\\\\E2E Rollback Restore"
name = "InstallFolder"
data = "<INSTALLDIR>"
component = "Main"
TOML

# rollback_case NAME: runs the package after the case's set-up; the machine
# must then equal the snapshot taken right before the run.
rollback_case() {
  local name=$1 expected=$2
  e2e_snapshot "$name-before"
  e2e_run "$E2E_DIR/pkg/out/Setup.exe" /q2
  check "$name: the run fails with exit code $expected (got $E2E_EXIT)" test "$E2E_EXIT" -eq "$expected"
  e2e_snapshot "$name-after"
  e2e_allow_none
  e2e_allow 'file:C:\users\*\Temp\E2ERestore-*.log'
  check "$name: the machine is as it was before the run" e2e_compare "$name-before" "$name-after"
  check "$name: no uninstall entry" e2e_not e2e_value "$name-after" \
    "reg:HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$code\\\"DisplayName\""
  check "$name: no registry value" e2e_not e2e_value "$name-after" \
    'reg:HKEY_LOCAL_MACHINE\Software\E2E Rollback Restore\"InstallFolder"'
}

# Folder "a" holds an older copy of old.txt; "locked" cannot be written.
mkdir -p "$app_path/a" "$app_path/locked"
printf 'the old text\r\n' >"$app_path/a/old.txt"
touch -d '2001-01-01 00:00:00' "$app_path/a/old.txt"
if e2e_unwritable "$app_path/locked"; then
  rollback_case unwritable-folder 6
  check "unwritable-folder: the replaced file has its old text" grep -q 'the old text' "$app_path/a/old.txt"
  check "unwritable-folder: the installed file is gone" test ! -e "$app_path/a/first.txt"
  check "unwritable-folder: no set-aside copy is left" test ! -e "$app_path/a/old.txt._rb"
  log=$(e2e_temp_file 'E2ERestore-*.log')
  check "unwritable-folder: the log shows the file action failing" grep -aq '^0007C005|' "$log"
  check "unwritable-folder: and the rollback" grep -aq '^00072038|' "$log"
  e2e_writable "$app_path/locked"
else
  echo "unwritable-folder: skipped (the file system cannot make a folder immutable here)"
fi
rm -rf "$app_path"

e2e_end
