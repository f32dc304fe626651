#!/usr/bin/env bash
# The value operations on values that are already there, and what the
# removal does with them: a folder appended to the system PATH and taken out
# of it again; a value updated and restored; a value set only when absent,
# which the user's value keeps out; an item prepended to a registry list and
# an item appended to an INI list, each taken out again, the other items
# left. After the removal and the next start the machine is as it was.
source "$(dirname "$0")/e2e.sh"
source "$(dirname "$0")/install_helpers.sh"
e2e_begin "$@"

code='{02D4B16E-3700-49CA-FB27-D6E8F90A1B8C}'
pkg=$E2E_DIR/pkg
e2e_payload "$pkg" 'readme.txt=values'
e2e_build "$pkg" <<TOML
[product]
name = "E2E Values"
version = "1.0"
publisher = "Example"
product_code = "$code"
default_folder = "<ProgramFiles64Folder>\\\\E2E Values"
languages = [1033]
log_name = "E2EValues"

[[components]]
name = "Main"
folder = "<INSTALLDIR>"
default_state = "fixed"
[[components.files]]
source = "payload/readme.txt"

[[environment]]
name = "PATH"
value = "<INSTALLDIR>\\\\bin"
operation = "append"

[[registry]]
root = "HKLM"
key = "Software\\\\E2E Values"
name = "Setting"
data = "set by the product"
operation = "update"

[[registry]]
root = "HKLM"
key = "Software\\\\E2E Values"
name = "Kept"
data = "set by the product"
operation = "set_if_absent"

[[registry]]
root = "HKLM"
key = "Software\\\\E2E Values"
name = "List"
data = "product"
operation = "prepend"

[[ini]]
file = "C:\\\\e2e-values.ini"
section = "Main"
key = "Plugins"
value = "product"
operation = "append"
TOML
session='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
e2e_run reg query "$session" /v PATH
path_before=$(grep -a 'REG_' "$E2E_OUTPUT" | sed 's/.*REG_[A-Z_]*[[:blank:]]*//' | tr -d '\r')
e2e_run reg add 'HKLM\Software\E2E Values' /v Setting /d 'the user setting' /f
e2e_run reg add 'HKLM\Software\E2E Values' /v Kept /d 'the user value' /f
e2e_run reg add 'HKLM\Software\E2E Values' /v List /d 'first;second' /f
printf '[Main]\r\nPlugins=one,two\r\n' >"$WINEPREFIX/drive_c/e2e-values.ini"

e2e_snapshot before
e2e_run "$pkg/out/Setup.exe" /q2
check "the installation succeeds (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
e2e_snapshot installed
value() { e2e_value installed "reg:HKEY_LOCAL_MACHINE\\Software\\E2E Values\\\"$1\""; }
e2e_run reg query "$session" /v PATH
path_installed=$(grep -a 'REG_' "$E2E_OUTPUT" | sed 's/.*REG_[A-Z_]*[[:blank:]]*//' | tr -d '\r')
check "the folder is appended to PATH ($path_installed)" \
  test "$path_installed" = "$path_before;C:\\Program Files\\E2E Values\\bin"
check "the existing value is updated" test "$(value Setting)" = 'set by the product'
check "the user's value is kept from set_if_absent" test "$(value Kept)" = 'the user value'
check "the item is put in front of the list" test "$(value List)" = 'product;first;second'
check "the item is appended to the INI list" grep -aq '^Plugins=one,two,product' "$WINEPREFIX/drive_c/e2e-values.ini"

e2e_run_command_line "$(e2e_entry_value installed "$code" QuietUninstallString)"
check "the removal succeeds (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
check "the cleanup helper ends" e2e_wait_gone VelDel.exe
e2e_restart
e2e_snapshot restarted
e2e_allow 'file:C:\users\*\Temp\E2EValues-*.log'
check "after the removal and the next start everything is as it was" e2e_compare before restarted
e2e_end
