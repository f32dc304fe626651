#!/usr/bin/env bash
# An installation whose service fails to start rolls back: the service it
# created is deleted, a service of that name that existed before gets its
# earlier configuration back and runs again, and the machine is as before.
# (Wine's manager accepts an account that does not exist and starts a
# service whose dependency is missing, so those failures cannot be shown
# here; the unit tests of the operations cover their errors.)
source "$(dirname "$0")/e2e.sh"
e2e_begin "$@"

mkdir -p "$E2E_DIR/pkg/bin" "$WINEPREFIX/drive_c/e2e-old" "$WINEPREFIX/drive_c/e2e-svc"
cp "$E2E_BUILD/tests/e2e_test_service.exe" "$E2E_DIR/pkg/bin/"
cp "$E2E_BUILD/tests/e2e_test_service.exe" "$WINEPREFIX/drive_c/e2e-old/old_service.exe"

# build NAME SERVICES: a package whose one component installs the program
# and the services given as TOML.
build() {
  mkdir -p "$E2E_DIR/$1"
  cp -r "$E2E_DIR/pkg/bin" "$E2E_DIR/$1/"
  e2e_build "$E2E_DIR/$1" <<TOML
[product]
name = "E2E Service Rollback"
version = "1.0"
publisher = "Example"
product_code = "{7F304E5D-6C7B-48A9-BE9D-A0B12C3D4E5F}"
default_folder = "<ProgramFiles64Folder>\\\\E2E Service Rollback"
languages = [1033]
log_name = "E2EServiceRollback"
flags = 0x3

[[components]]
name = "Main"
folder = "<INSTALLDIR>"
default_state = "fixed"
[[components.files]]
source = "bin/e2e_test_service.exe"

$2
TOML
}

build failing '
[[services]]
name = "VelE2EOld"
program = "<INSTALLDIR>\\e2e_test_service.exe"
arguments = "--service --marker C:\\e2e-svc\\marker.txt"
display_name = "Taken Over"
description = "The package took it over."
start = "auto"

[[services]]
name = "VelE2EFails"
program = "<INSTALLDIR>\\e2e_test_service.exe"
arguments = "--service --fail-start --marker C:\\e2e-svc\\marker.txt"
start = "demand"
'
state() { "$E2E_WINE" sc query "$1" 2>/dev/null | tr -d '\r' | awk '/STATE/ {print $4}'; }
# A service of another program with its own configuration, running.
e2e_run sc create VelE2EOld binPath= 'C:\e2e-old\old_service.exe --service --marker C:\e2e-svc\old.txt' \
  start= demand DisplayName= 'Old Service'
e2e_run sc start VelE2EOld
for ((i = 0; i < 50; i++)); do [ "$(state VelE2EOld)" = RUNNING ] && break; sleep 0.2; done
check "the old service runs before" test "$(state VelE2EOld)" = RUNNING

e2e_allow 'file:C:\users\*\Temp\E2EServiceRollback-*.log' 'file:C:\e2e-svc\*' 'file:C:\e2e-svc\' \
  'reg:HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\ServiceCurrent\@'
attempt() {  # attempt PACKAGE: the run fails and leaves the machine as it was
  e2e_snapshot "before-$1"
  e2e_run "$E2E_DIR/$1/out/Setup.exe" /q2
  check "$1: the installation fails (exit code $E2E_EXIT)" test "$E2E_EXIT" -ne 0
  e2e_snapshot "after-$1"
  check "$1: the machine is as it was" e2e_compare "before-$1" "after-$1"
  check "$1: the run was rolled back" grep -aq '^00072038|' "$(e2e_temp_file 'E2EServiceRollback-*.log')"
}

attempt failing
check "failing: the failing service tried to start" grep -aq '^fail VelE2EFails' "$WINEPREFIX/drive_c/e2e-svc/marker.txt"
check "failing: the failing service is gone" test -z "$(state VelE2EFails)"
check "failing: the old service runs again" test "$(state VelE2EOld)" = RUNNING
check "failing: with its own program" grep -aq '^start VelE2EOld' "$WINEPREFIX/drive_c/e2e-svc/old.txt"

e2e_end
