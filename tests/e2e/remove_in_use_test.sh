#!/usr/bin/env bash
# A removal while one of the product's files is held open without sharing
# ends with exit code 12 (a restart is needed): the other files go at once, the held one is left to the next start
# (PendingFileRenameOperations deletes it), and once the holder has ended and
# the machine has restarted nothing of the product is left.
source "$(dirname "$0")/e2e.sh"
source "$(dirname "$0")/install_helpers.sh"
e2e_begin "$@"

code='{AC7E5B08-D1AA-4364-F5C1-708293A4B526}'
pkg=$E2E_DIR/pkg
e2e_payload "$pkg" 'locked.dat=held during the removal' 'free.dat=free during the removal'
e2e_build "$pkg" <<TOML
[product]
name = "E2E Remove In Use"
version = "1.0"
publisher = "Example"
product_code = "$code"
default_folder = "<ProgramFiles64Folder>\\\\E2E Remove In Use"
languages = [1033]
log_name = "E2ERemoveInUse"

[[components]]
name = "Main"
folder = "<INSTALLDIR>"
default_state = "fixed"
[[components.files]]
source = "payload/*"
TOML
app=$WINEPREFIX/drive_c/Program\ Files/E2E\ Remove\ In\ Use

e2e_snapshot before
e2e_run "$pkg/out/Setup.exe" /q2
check "the installation succeeds (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
e2e_snapshot installed
check "the file is held open" e2e_hold 'C:\Program Files\E2E Remove In Use\locked.dat'
e2e_run_command_line "$(e2e_entry_value installed "$code" QuietUninstallString)"
check "the removal asks for a restart (exit code $E2E_EXIT, 12 expected)" test "$E2E_EXIT" -eq 12
check "the cleanup helper ends" e2e_wait_gone VelDel.exe
check "the free file goes at once" test ! -e "$app/free.dat"
check "the held file is still there" test -f "$app/locked.dat"
e2e_pending_renames >"$E2E_DIR/pending.txt"
check "PendingFileRenameOperations deletes the held file" \
  grep -qxiF '\??\C:\Program Files\E2E Remove In Use\locked.dat' "$E2E_DIR/pending.txt"
check "the holder ends" e2e_release
e2e_restart
e2e_snapshot restarted
e2e_allow 'file:C:\users\*\Temp\E2ERemoveInUse-*.log'
check "after the next start the machine is as it was" e2e_compare before restarted
e2e_end
