#!/usr/bin/env bash
# A shared file (FileFlags bit 0) installed by two products: its count under
# SharedDLLs is 2 and a repair leaves it so; removing one product leaves the
# file with count 1 (its own files go), removing the other removes the file
# and the count, and after the next start the machine is as it was but for
# the runs' logs.
source "$(dirname "$0")/e2e.sh"
source "$(dirname "$0")/install_helpers.sh"
e2e_begin "$@"

product() { # LETTER CODE
  local folder=$E2E_DIR/product_$1
  e2e_payload "$folder" 'shared.dll=the shared library' "own_$1.txt=product $1's own file"
  e2e_build "$folder" <<TOML
[product]
name = "E2E Shared $1"
version = "1.0"
publisher = "Example"
product_code = "$2"
default_folder = "<ProgramFiles64Folder>\\\\E2E Shared $1"
languages = [1033]
log_name = "E2EShared$1"

[[components]]
name = "Main"
folder = "<INSTALLDIR>"
default_state = "fixed"
[[components.files]]
source = "payload/own_$1.txt"
[[components.files]]
source = "payload/shared.dll"
target = "<ProgramFiles64Folder>\\\\E2E Common"
flags = 1
TOML
}
code_a='{6E3A1C74-9D66-4F20-B18D-3C4E5F607182}'
code_b='{7F4B2D85-AE77-4031-C29E-4D5F60718293}'
product A "$code_a"
product B "$code_b"
shared=$WINEPREFIX/drive_c/Program\ Files/E2E\ Common/shared.dll
# The value's name is the file's path (its backslashes doubled in a snapshot, as reg export writes them).
shared_dlls='reg:HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\SharedDLLs\'
count=$shared_dlls'"C:\\Program Files\\E2E Common\\shared.dll"'

e2e_snapshot before
e2e_run "$E2E_DIR/product_A/out/Setup.exe" /q2
check "product A is installed (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
e2e_run "$E2E_DIR/product_B/out/Setup.exe" /q2
check "product B is installed (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
e2e_snapshot both
check "the shared file is installed" grep -qx 'the shared library' "$shared"
check "its count is 2" test "$(e2e_value both "$count")" = dword:00000002
e2e_run "$(e2e_cached_setup both "$code_b")" /repair /q2
check "product B is repaired (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
e2e_snapshot repaired
check "the repair leaves the count at 2" test "$(e2e_value repaired "$count")" = dword:00000002

remove() { # LETTER CODE
  local quiet
  quiet=$(e2e_entry_value both "$2" QuietUninstallString)
  e2e_run_command_line "$quiet"
  check "product $1 is removed (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
  check "product $1's cleanup helper ends" e2e_wait_gone VelDel.exe
}
remove A "$code_a"
e2e_snapshot one
check "after one removal the shared file stays" grep -qx 'the shared library' "$shared"
check "its count is 1" test "$(e2e_value one "$count")" = dword:00000001
check "product A's own file goes" test ! -e "$WINEPREFIX/drive_c/Program Files/E2E Shared A/own_A.txt"
check "product B's own file stays" test -f "$WINEPREFIX/drive_c/Program Files/E2E Shared B/own_B.txt"

remove B "$code_b"
check "after both removals the shared file is gone" test ! -e "$shared"
e2e_restart
e2e_snapshot restarted
# The key SharedDLLs, which a fresh prefix lacks (Windows always has it), stays, empty.
e2e_allow 'file:C:\users\*\Temp\E2EShared?-*.log' "$shared_dlls"
check "after the next start the machine is as it was, the count gone too" e2e_compare before restarted
e2e_end
