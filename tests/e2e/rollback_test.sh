#!/usr/bin/env bash
# A failed or cancelled first installation leaves the machine as it was but
# for its log: a component folder that is a file, an installation folder
# that cannot be written to, and a program named in the running-process
# check that runs while the check answers Cancel in a quiet run.
source "$(dirname "$0")/e2e.sh"
e2e_begin "$@"

mkdir -p "$E2E_DIR/pkg"
cp -r "$E2E_SOURCE/payload" "$E2E_DIR/pkg/payload"
# flags: the uninstall entry's two command values (0x3) and Retry/Cancel for
# the running-process check (0x20), which a quiet run answers with Cancel.
e2e_build "$E2E_DIR/pkg" <<'TOML'
[product]
name = "E2E Rollback"
version = "1.0"
publisher = "Example"
product_code = "{2B3C4D5E-6F70-4819-AB2C-3D4E5F6A7B8C}"
default_folder = "<ProgramFiles64Folder>\\E2E Rollback"
languages = [1033]
log_name = "E2ERollback"
flags = 0x23
process_list = ["E2EBusy.exe"]

[[components]]
name = "Main"
folder = "<INSTALLDIR>"
default_state = "fixed"
[[components.files]]
source = "payload/*"

[[components]]
name = "Data"
folder = "<INSTALLDIR>\\data"
default_state = "fixed"
[[components.files]]
source = "payload/readme.txt"
target = "<INSTALLDIR>\\data"

[[shortcuts]]
name = "E2E Readme"
target = "<INSTALLDIR>\\readme.txt"
location = "start_menu"
subfolder = "E2E Rollback"
component = "Main"

[[registry]]
root = "HKEY_ALL_USERS"
key = "Software\\E2E Vendor\\Rollback"
name = "InstallFolder"
data = "<INSTALLDIR>"
component = "Main"

[[ini]]
file = "<INSTALLDIR>\\settings.ini"
section = "Paths"
key = "Data"
value = "<INSTALLDIR>\\data"
component = "Main"

[[environment]]
name = "E2E_ROLLBACK_HOME"
value = "<INSTALLDIR>"
scope = "user"
component = "Main"
TOML

app=$WINEPREFIX/drive_c/Program\ Files/E2E\ Rollback
e2e_allow 'file:C:\users\*\Temp\E2ERollback-*.log'

# Runs the package against the state the caller prepared; the state must be
# as it was afterwards, and the run must end with the exit code.
attempt() {  # attempt NAME EXIT_CODE
  local name=$1 expected=$2 log
  e2e_snapshot "before-$name"
  e2e_run "$E2E_DIR/pkg/out/Setup.exe" /q2
  check "$name: exit code $expected (not $E2E_EXIT)" test "$E2E_EXIT" -eq "$expected"
  e2e_snapshot "after-$name"
  check "$name: the machine is as it was" e2e_compare "before-$name" "after-$name"
  log=$(e2e_temp_file 'E2ERollback-*.log')
  check "$name: the run was rolled back" grep -aq '^00072038|' "$log"
}

# The Data component's folder is a file.
mkdir -p "$app"
printf 'in the way\r\n' >"$app/data"
attempt folder-is-a-file 6
rm -rf -- "$app"

# The installation folder exists and cannot be written to.
mkdir -p "$app"
printf 'an older file\r\n' >"$app/tool.dat"
touch -d 2001-01-01 "$app/tool.dat"
if e2e_unwritable "$app"; then
  attempt unwritable-folder 6
  e2e_writable "$app"
else
  echo "SKIPPED: unwritable-folder (chattr +i is not allowed here)"
fi
rm -rf -- "$app"

# A program of the process list runs.
mkdir -p "$WINEPREFIX/drive_c/e2e-busy"
cp "$WINEPREFIX/drive_c/windows/system32/notepad.exe" "$WINEPREFIX/drive_c/e2e-busy/E2EBusy.exe"
"$E2E_WINE" 'C:\e2e-busy\E2EBusy.exe' </dev/null >/dev/null 2>&1 &
busy=$!
for ((i = 0; i < 100; i++)); do pgrep -f E2EBusy.exe >/dev/null && break; sleep 0.1; done
attempt running-program 13
check "running-program: the program was found" grep -aq '^0007A001|.*|E2EBusy\.exe|' "$(e2e_temp_file 'E2ERollback-*.log')"
kill "$busy" 2>/dev/null
e2e_end
