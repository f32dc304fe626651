#!/usr/bin/env bash
# Prerequisites ([[prerequisites]]), with the test installer probe_program.exe
# (built by the project) carried as the prerequisite's program: one that is
# missing is installed before the product, one that is there is skipped; one
# that fails stops the installation with nothing of the product left; one
# that asks for a restart (exit code 3010) ends the run with exit code 12
# after the user agreed, and the setup registered to run once with "/resume"
# installs the product after the restart (wineboot -r).
source "$(dirname "$0")/e2e.sh"
source "$(dirname "$0")/install_helpers.sh"
source "$(dirname "$0")/ui_helpers.sh"
e2e_begin "$@"

# package FOLDER CODE INSTALLER_STEPS: a product whose prerequisite runs the
# probe with these steps unless C:\windows\e2e_runtime.txt is there.
package() {
  e2e_payload "$1" 'app.txt=the product'
  cp "$E2E_BUILD/tests/probe_program.exe" "$1/runtime-setup.exe"
  e2e_build "$1" <<TOML
[product]
name = "E2E Prerequisite"
version = "1.0"
publisher = "Example"
product_code = "$2"
default_folder = "<ProgramFiles64Folder>\\\\E2E Prerequisite"
languages = [1033]
log_name = "E2EPrereq"

[[components]]
name = "Main"
folder = "<INSTALLDIR>"
default_state = "fixed"
[[components.files]]
source = "payload/*"

[[prerequisites]]
name = "Runtime"
file = "runtime-setup.exe"
arguments = "$3"
condition = "<\$fexist(<WindowsFolder>\\\\e2e_runtime.txt)> = 0"
needs_admin = true
TOML
}
code='{7B2C3D4E-5F60-4182-93A4-B5C6D7E8F9A0}'
package "$E2E_DIR/ok" "$code" 'write C:\\\\windows\\\\e2e_runtime.txt installed'
package "$E2E_DIR/fails" "$code" 'exit 5'
package "$E2E_DIR/restart" "$code" 'write C:\\\\windows\\\\e2e_runtime.txt installed exit 3010'
E2E_LOG_GLOB='E2EPrereq-*.log'

# A prerequisite whose program is not there: no package is made.
e2e_payload "$E2E_DIR/missing" 'app.txt=the product'
sed -n '1,/^needs_admin/p' "$E2E_DIR/ok/project.toml" >"$E2E_DIR/missing/project.toml"
built=0
(unset WINEPREFIX DISPLAY; VEL_BUILD_DIR=$E2E_BUILD "$E2E_REPO/tools/velbuild" -q "$E2E_DIR/missing/project.toml" \
  -o "$E2E_DIR/missing/out/Setup.exe") >"$E2E_DIR/missing/build.log" 2>&1 && built=1
check "a missing prerequisite program stops the build" test "$built" -eq 0
check "which names it and its place" grep -q "project.toml:[0-9]*:[0-9]*: stored file 'runtime-setup.exe' not found" \
  "$E2E_DIR/missing/build.log"
check "and writes no package" test ! -e "$E2E_DIR/missing/out/Setup.exe"
app=$WINEPREFIX/drive_c/Program\ Files/E2E\ Prerequisite
runtime=$WINEPREFIX/drive_c/windows/e2e_runtime.txt
entry="reg:HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$code"

# A prerequisite that fails: the installation stops and leaves nothing.
e2e_snapshot before
e2e_run "$E2E_DIR/fails/out/Setup.exe" /q2
check "a failing prerequisite fails the installation (exit code $E2E_EXIT, 6 expected)" test "$E2E_EXIT" -eq 6
check "the log names it" e2e_log_has '^0007A030\|.*\|Prerequisite\.Runtime\|-4'
check "and the failed check" e2e_log_has '^0007C01E\|.*\|Failed\|'
e2e_snapshot failed
# Besides the log: the run's working folder (its output files and stored
# files stay until the run driver removes it), and the console defaults
# Wine writes for the user when the first console program runs.
e2e_allow 'file:C:\users\*\Temp\E2EPrereq-*.log' 'file:C:\users\*\Temp\????????\' 'file:C:\users\*\Temp\????????\*' \
  'reg:HKEY_CURRENT_USER\Console\*'
check "nothing of the product is left" e2e_compare before failed
sleep 1

# Missing: installed first, then the product.
e2e_run "$E2E_DIR/ok/out/Setup.exe" /q2
check "the installation succeeds (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
check "the prerequisite was installed" test -f "$runtime"
check "before the product's files" e2e_log_has '^0007205C\|.*\|Prerequisite\.Runtime'
check "the product is installed" test -f "$app/app.txt"
# There: a repair skips it.
rm -f "$app/app.txt"
sleep 1
e2e_run "$E2E_DIR/ok/out/Setup.exe" /q2
check "installing again succeeds (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
check "and skips the prerequisite that is there" e2e_log_has '^0007205A\|.*\|Prerequisite\.Runtime'
e2e_snapshot installed
quiet=$(e2e_value installed "$entry\\\"QuietUninstallString\"")
e2e_run_command_line "$quiet"
check "the product is removed (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
check "its cleanup helper ends" e2e_wait_gone VelDel.exe
check "the prerequisite stays (it is a product of its own)" test -f "$runtime"
rm -f "$runtime"
e2e_restart
sleep 1

# A restart: the run asks, registers the resumed run and ends with 12.
e2e_start "$E2E_DIR/restart/out/Setup.exe"
check "the setup asks for the restart" ui caption ""
check "which reads as it should" \
  grep -q 'The system must be restarted before the installation can continue' <<<"$(ui caption "")"
ui_shot restart-question
ui click "" 65535 1
e2e_finish
check "the run ends with exit code 12 (not $E2E_EXIT)" test "$E2E_EXIT" -eq 12
e2e_snapshot asked
check "the prerequisite is installed" test -f "$runtime"
check "the product is not yet" test ! -e "$app/app.txt"
check "the resumed run is registered" grep -aiq '^reg:HKEY_LOCAL_MACHINE.Software.Microsoft.Windows.CurrentVersion.RunOnce.*Installer.*Setup\.exe.*/resume /z:' "$E2E_DIR/snapshots/asked.registry"
e2e_restart
e2e_snapshot resumed
check "after the restart the product is installed" cmp -s "$app/app.txt" "$E2E_DIR/restart/payload/app.txt"
check "and registered" test "$(e2e_value resumed "$entry\\\"DisplayVersion\"")" = 1.0
check "the resume command ran once" e2e_not grep -aiq 'RunOnce.*/resume' "$E2E_DIR/snapshots/resumed.registry"
check "the resumed run's log says so" e2e_log_has '^0007205A\|.*\|Prerequisite\.Runtime'
e2e_end
