#!/usr/bin/env bash
# An update whose file is in use waits for the restart to replace it, and so
# does the registration of its COM DLL: nothing is registered in that run,
# the setup runs itself with "/register" at the restart (wineboot -r), and
# the DLL's class key is there afterwards.
source "$(dirname "$0")/e2e.sh"
source "$(dirname "$0")/install_helpers.sh"
e2e_begin "$@"

code='{5C6D7E8F-9012-4B23-84D5-E6F7A8B9CADB}'
project() { # VERSION MORE
  cat <<TOML
[product]
name = "E2E Register Later"
version = "$1"
publisher = "Example"
product_code = "$code"
default_folder = "<ProgramFiles64Folder>\\\\E2E Register Later"
languages = [1033]
log_name = "E2ERegLater"

[[components]]
name = "Main"
folder = "<INSTALLDIR>"
default_state = "fixed"
[[components.files]]
source = "payload/*"
${2:-}
TOML
}
e2e_payload "$E2E_DIR/v1" 'locked.dat=locked, version 1'
project 1.0 | e2e_build "$E2E_DIR/v1"
e2e_payload "$E2E_DIR/v2" 'locked.dat=locked, version 2'
cp "$E2E_BUILD/tests/e2e_test_com_dll.dll" "$E2E_DIR/v2/"
project 2.0 '[[components.files]]
source = "e2e_test_com_dll.dll"
register = "dll"' | e2e_build "$E2E_DIR/v2"
E2E_LOG_GLOB='E2ERegLater-*.log'
class='reg:HKEY_LOCAL_MACHINE\Software\Classes\CLSID\{0E2E5E1F-7A3B-4C5D-9E8F-A1B2C3D4E5F6}\InprocServer32\@'

e2e_run "$E2E_DIR/v1/out/Setup.exe" /q2
check "version 1 is installed (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
check "the file is held open" e2e_hold 'C:\Program Files\E2E Register Later\locked.dat'
e2e_run "$E2E_DIR/v2/out/Setup.exe" /q2
check "installing version 2 asks for a restart (exit code $E2E_EXIT, 12 expected)" test "$E2E_EXIT" -eq 12
# The update's log is the one that names the rename at restart.
v2_log=$(grep -al '^00076000|' "$E2E_TEMP"/E2ERegLater-*.log | head -n 1)
check "the update's log names the rename at restart" test -n "$v2_log"
check "the log says the registration waits" grep -aq '^00076002|' "$v2_log"
check "nothing was registered in that run" e2e_not grep -aq '^0007400C|' "$v2_log"
e2e_snapshot updated
check "the class key is not there yet" e2e_not e2e_value updated "$class"
check "the holder ends" e2e_release
e2e_restart
e2e_snapshot restarted
check "after the restart the DLL is registered" \
  test "$(e2e_value restarted "$class")" = 'C:\Program Files\E2E Register Later\e2e_test_com_dll.dll'
e2e_end
