#!/usr/bin/env bash
# A shared file that another, older installer counted with a decimal string
# (REG_SZ "1") under SharedDLLs: installing the product makes the count 2
# (REG_DWORD), and removing it leaves the file in place with count 1, so the
# other installer's file survives.
source "$(dirname "$0")/e2e.sh"
source "$(dirname "$0")/install_helpers.sh"
e2e_begin "$@"

code='{E0B29F4C-15EE-47A8-D905-B4C6D7E8F96A}'
pkg=$E2E_DIR/pkg
e2e_payload "$pkg" 'counted.dll=the shared library, newer'
e2e_build "$pkg" <<TOML
[product]
name = "E2E Shared Count"
version = "1.0"
publisher = "Example"
product_code = "$code"
default_folder = "<ProgramFiles64Folder>\\\\E2E Shared Count"
languages = [1033]
log_name = "E2ESharedCount"

[[components]]
name = "Main"
folder = "<INSTALLDIR>"
default_state = "fixed"
[[components.files]]
source = "payload/counted.dll"
target = "<ProgramFiles64Folder>\\\\E2E Common"
flags = 1
TOML
common=$WINEPREFIX/drive_c/Program\ Files/E2E\ Common
mkdir -p "$common"
printf 'the shared library, older\n' >"$common/counted.dll"
touch -d '2010-01-01 12:00:00' "$common/counted.dll"
e2e_run reg add 'HKLM\Software\Microsoft\Windows\CurrentVersion\SharedDLLs' \
  /v 'C:\Program Files\E2E Common\counted.dll' /t REG_SZ /d 1 /f
count='reg:HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\SharedDLLs\"C:\\Program Files\\E2E Common\\counted.dll"'

e2e_snapshot before
check "the other installer's count is a string" test "$(e2e_value before "$count")" = 1
e2e_run "$pkg/out/Setup.exe" /q2
check "the installation succeeds (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
e2e_snapshot installed
check "the newer file replaces the older one" grep -qx 'the shared library, newer' "$common/counted.dll"
check "the count is 2" test "$(e2e_value installed "$count")" = dword:00000002

e2e_run_command_line "$(e2e_entry_value installed "$code" QuietUninstallString)"
check "the removal succeeds (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
check "the cleanup helper ends" e2e_wait_gone VelDel.exe
e2e_snapshot removed
check "the file stays for the other installer" grep -qx 'the shared library, newer' "$common/counted.dll"
check "the count is 1" test "$(e2e_value removed "$count")" = dword:00000001
e2e_end
