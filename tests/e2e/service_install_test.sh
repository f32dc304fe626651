#!/usr/bin/env bash
# A package that defines two services (one depending on the other) creates
# them with their configuration and starts them; another product's package
# that names them only pauses, resumes, stops and starts them but never
# removes them; removing the first package stops and deletes its services
# and leaves the machine's services and registry as they were.
source "$(dirname "$0")/e2e.sh"
e2e_begin "$@"

mkdir -p "$E2E_DIR/pkg/bin" "$E2E_DIR/other"
cp "$E2E_BUILD/tests/e2e_test_service.exe" "$E2E_DIR/pkg/bin/"
e2e_build "$E2E_DIR/pkg" <<'TOML'
[product]
name = "E2E Services"
version = "1.0"
publisher = "Example"
product_code = "{5D1E2C3B-4A59-4687-9C7B-8E9F0A1B2C3D}"
default_folder = "<ProgramFiles64Folder>\\E2E Services"
languages = [1033]
log_name = "E2EServices"
flags = 0x3

[[components]]
name = "Main"
folder = "<INSTALLDIR>"
default_state = "fixed"
[[components.files]]
source = "bin/e2e_test_service.exe"

[[services]]
name = "VelE2EBase"
program = "<INSTALLDIR>\\e2e_test_service.exe"
arguments = "--service --marker C:\\e2e-svc\\marker.txt"
display_name = "E2E Base Service"
description = "The base service of the service test."
start = "auto"
component = "Main"

[[services]]
name = "VelE2EDep"
program = "<INSTALLDIR>\\e2e_test_service.exe"
arguments = "--service --marker C:\\e2e-svc\\marker.txt"
display_name = "E2E Dependent Service"
description = "Depends on the base service."
start = "delayed_auto"
error_control = "severe"
dependencies = ["VelE2EBase"]
component = "Main"
[services.failure]
reset_period = 86400
actions = [{ action = "restart", delay = 60000 }, { action = "none" }]
TOML

# Another product: pauses the dependent service while it is installed and
# resumes it when removed; stops the base (and with it the dependent) and
# starts it again.
e2e_build "$E2E_DIR/other" <<'TOML'
[product]
name = "E2E Service User"
version = "1.0"
publisher = "Example"
product_code = "{6E2F3D4C-5B6A-4798-AD8C-9FA01B2C3D4E}"
default_folder = "<ProgramFiles64Folder>\\E2E Service User"
languages = [1033]
log_name = "E2EServiceUser"
flags = 0x3

[[components]]
name = "Main"
folder = "<INSTALLDIR>"
default_state = "fixed"

[[services]]
name = "VelE2EBase"
on_install = ["stop", "start"]
on_remove = ["stop", "start"]
component = "Main"

[[services]]
name = "VelE2EDep"
on_install = ["pause"]
on_remove = ["continue"]
component = "Main"
TOML

marker=$WINEPREFIX/drive_c/e2e-svc/marker.txt
mkdir -p "$WINEPREFIX/drive_c/e2e-svc"
svckey='reg:HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\VelE2E'
state() { "$E2E_WINE" sc query "$1" 2>/dev/null | tr -d '\r' | awk '/STATE/ {print $4}'; }
last_log() { e2e_temp_file "$1-*.log"; }

e2e_snapshot before
e2e_run "$E2E_DIR/pkg/out/Setup.exe" /q2
check "install: exit code 0 (not $E2E_EXIT)" test "$E2E_EXIT" -eq 0
e2e_snapshot installed
check "install: the base service runs" test "$(state VelE2EBase)" = RUNNING
check "install: the dependent service runs" test "$(state VelE2EDep)" = RUNNING
check "install: both services wrote their start" test "$(grep -c '^start VelE2E' "$marker")" -eq 2
check "install: start type automatic" test "$(e2e_value installed "$svckey"'Base\"Start"')" = 'dword:00000002'
check "install: error control severe" test "$(e2e_value installed "$svckey"'Dep\"ErrorControl"')" = 'dword:00000002'
check "install: the account is LocalSystem" test "$(e2e_value installed "$svckey"'Base\"ObjectName"')" = 'LocalSystem'
check "install: the display name" test "$(e2e_value installed "$svckey"'Base\"DisplayName"')" = 'E2E Base Service'
check "install: the description" test "$(e2e_value installed "$svckey"'Dep\"Description"')" = 'Depends on the base service.'
# hex(7): "VelE2EBase" and the empty name that ends the list.
check "install: the dependency" test "$(e2e_value installed "$svckey"'Dep\"DependOnService"')" = \
  'hex(7):56,00,65,00,6c,00,45,00,32,00,45,00,42,00,61,00,73,00,65,00,00,00,00,00'
log=$(last_log E2EServices)
check "install: both services created" test "$(grep -ac '^00074023|[^|]*|[^|]*|VelE2E' "$log")" -eq 2
check "install: the failure actions are set" grep -aq '^00074043|[^|]*|[^|]*|VelE2EDep|2$' "$log"
check "install: the delayed start is refused here and only traced" grep -aq '^0007A034|[^|]*|[^|]*|VelE2EDep|3|124' "$log"

e2e_run "$E2E_DIR/other/out/Setup.exe" /q2
check "other product: exit code 0 (not $E2E_EXIT)" test "$E2E_EXIT" -eq 0
log=$(last_log E2EServiceUser)
# Wine's manager lists no dependent services (EnumDependentServicesW answers
# none), so the stop of the base sends no stop to the dependent here; the
# unit tests of the service operations cover the dependents.
check "other product: the base was stopped" grep -aq '^00074020|[^|]*|[^|]*|VelE2EBase|1$' "$log"
check "other product: the base runs again" test "$(state VelE2EBase)" = RUNNING
check "other product: the dependent service is paused" grep -aq '^pause VelE2EDep' "$marker"

other_entry='reg:HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\{6E2F3D4C-5B6A-4798-AD8C-9FA01B2C3D4E}'
e2e_snapshot other-installed
e2e_run_command_line "$(e2e_value other-installed "$other_entry"'\"QuietUninstallString"')"
check "other product removed: exit code 0 (not $E2E_EXIT)" test "$E2E_EXIT" -eq 0
check "other product removed: the services are still there" test "$(state VelE2EBase)" = RUNNING
# Its cleanup helper is done before the next removal writes its own.
check "other product removed: its cleanup helper ends" e2e_wait_gone VelDel.exe
other_cache=$WINEPREFIX/drive_c/windows/Installer/{6E2F3D4C-5B6A-4798-AD8C-9FA01B2C3D4E}
for ((i = 0; i < 600; i++)); do [ -e "$other_cache" ] || break; sleep 0.1; done

entry='reg:HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\{5D1E2C3B-4A59-4687-9C7B-8E9F0A1B2C3D}'
e2e_run_command_line "$(e2e_value installed "$entry"'\"QuietUninstallString"')"
check "remove: exit code 0 (not $E2E_EXIT)" test "$E2E_EXIT" -eq 0
check "remove: the services stopped" test "$(grep -c '^stop VelE2E' "$marker")" -ge 2
check "remove: the base service is gone" test -z "$(state VelE2EBase)"
check "remove: the dependent service is gone" test -z "$(state VelE2EDep)"
check "remove: the cleanup helper ends" e2e_wait_gone VelDel.exe
# The helper deletes the cached package after the removal has ended; on a
# loaded machine that may take a while longer than its process shows.
cache=$WINEPREFIX/drive_c/windows/Installer/{5D1E2C3B-4A59-4687-9C7B-8E9F0A1B2C3D}
cache_gone() {
  for ((i = 0; i < 600; i++)); do [ -e "$cache" ] || return 0; sleep 0.1; done
  pgrep -af 'Setup|VelDel|e2e_test_service' | sed 's/^/  still running: /'
  return 1
}
check "remove: the cached package is deleted" cache_gone
e2e_snapshot removed
# The manager's count of its own starts changes with every Wine session; the
# cleanup helper is deleted at the next start (the removal tests show it).
e2e_allow 'file:C:\users\*\Temp\E2EService*.log' 'file:C:\e2e-svc\marker.txt' 'file:C:\users\*\Temp\VelDel.exe' \
  'reg:HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\Session Manager\"PendingFileRenameOperations"' \
  'reg:HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\ServiceCurrent\@'
check "remove: the machine is as before" e2e_compare before removed
e2e_end
