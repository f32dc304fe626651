#!/usr/bin/env bash
# Programs and scripts run by a package: the probe program prints to its
# standard output and error and ends with 3 (both reach LastStdout and
# LastExitCode, which a second program writes into a file); its secret
# argument appears in no log; a batch and a VBScript script run and their
# temporary files go; a program that does not exist is traced and, with
# fail_unless_zero, fails the run (exit code 1603 class: the run is rolled
# back). The requirements check refuses a machine that fails it with exit
# code 11 and installs nothing; with /f the installation goes on.
source "$(dirname "$0")/e2e.sh"
source "$(dirname "$0")/install_helpers.sh"
e2e_begin "$@"

probe=$(e2e_test_program probe_program.exe)
probe=${probe//\\/\\\\}
project() { # CODE LOG EXTRA-ACTIONS REQUIREMENTS
  cat <<TOML
[product]
name = "E2E Programs"
version = "1.0"
publisher = "Example"
product_code = "$1"
default_folder = "<ProgramFiles64Folder>\\\\E2E Programs"
languages = [1033]
log_name = "$2"
main_sequence = "Main"

[[variables]]
name = "Secret"
value = "pa55-w0rd"
hidden = true

[[components]]
name = "Main"
folder = "<INSTALLDIR>"
default_state = "fixed"
[[components.files]]
source = "payload/*"

[[sequences]]
name = "Main"
actions = [
  { type = "check_access" }, { type = "redirect_folders" }, { type = "init_options" },
  { type = "plan_components" },
  $4
  { type = "prepare" }, { type = "resolve_paths" }, { type = "create_folders" }, { type = "install_files" },
  $3
  { type = "register_product" }, { type = "complete" },
]
$5
TOML
}
programs='
  { type = "run_program", name = "Probe", program = "'"$probe"'", arguments = "out hello err oops exit 3", wait = true },
  { type = "run_program", name = "Record", program = "'"$probe"'", wait = true, arguments = "write \"<INSTALLDIR>\\result.txt\" \"<LastExitCode>:<LastStdout>\"" },
  { type = "run_program", name = "Quiet", program = "'"$probe"'", wait = true, arguments = "out <Secret> exit 0" },
  { type = "run_script", name = "Batch", language = "batch", wait = true, script = "@echo off\r\necho batch ran>\"<INSTALLDIR>\\batch.txt\"\r\nexit /b 4" },
  { type = "run_program", name = "AfterBatch", program = "'"$probe"'", wait = true, arguments = "write \"<INSTALLDIR>\\batch-code.txt\" <LastExitCode>" },
  { type = "run_script", name = "Vbs", language = "vbscript", wait = true, script = "Set f = CreateObject(\"Scripting.FileSystemObject\").CreateTextFile(\"<INSTALLDIR>\\vbs.txt\")\r\nf.Write \"vbs ran\"\r\nf.Close" },
  { type = "run_program", name = "Missing", program = "C:\\no such\\program.exe", wait = true },'
e2e_payload "$E2E_DIR/ok" 'app.dat=the product'
project '{6A0F3E11-2B8C-4C1D-9E7A-5F6B7C8D9E01}' E2EPrograms "$programs" "" "" | e2e_build "$E2E_DIR/ok"
app=$WINEPREFIX/drive_c/Program\ Files/E2E\ Programs
E2E_LOG_GLOB='E2EPrograms-*.log'

e2e_snapshot before
e2e_run "$E2E_DIR/ok/out/Setup.exe" /q2
check "the installation with its programs succeeds (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
check "the probe's exit code and output reached the variables" \
  test "$(tr -d '\r' <"$app/result.txt")" = "3:hello
oops"
check "the batch script ran" grep -q 'batch ran' "$app/batch.txt"
check "its exit code is LastExitCode" test "$(cat "$app/batch-code.txt")" = 4
check "the VBScript script ran" grep -q 'vbs ran' "$app/vbs.txt"
check "the missing program is traced" e2e_log_has '\|VLS:E0023\|[^|]*\|C:\\no such\\program\.exe\|'
check "the hidden variable appears in no log" e2e_not e2e_log_has 'pa55-w0rd'
check "the scripts' temporary files are gone" test -z "$(find "$WINEPREFIX/drive_c/users" -name '_vel*.bat' -o -name '_vel*.vbs')"

# A program that fails with fail_unless_zero ends the run, and nothing stays.
failing='{ type = "run_program", name = "Fails", program = "'"$probe"'", arguments = "exit 2", wait = true, fail_unless_zero = true },'
e2e_payload "$E2E_DIR/fail" 'app.dat=the product'
project '{6A0F3E11-2B8C-4C1D-9E7A-5F6B7C8D9E02}' E2EProgramsFail "$failing" "" "" | e2e_build "$E2E_DIR/fail"
e2e_snapshot before_fail
e2e_run "$E2E_DIR/fail/out/Setup.exe" /q2
check "a failing program fails the installation (exit code $E2E_EXIT)" test "$E2E_EXIT" -ne 0
e2e_snapshot after_fail
# The run's folder of output files goes with the rollback too.
e2e_allow 'file:C:\users\*\Temp\E2EProgramsFail-*.log'
check "the failed installation left nothing" e2e_compare before_fail after_fail

# The requirements: no CPU of the mask, a screen and a memory no machine has,
# a false condition.
requirements='{ type = "check_requirements" },'
reqs='[[records]]
type = "reqs"
name = "Requirements"
fields = ["1 = 0", "", 0, 0xFFFFFFFF, 0, 99999, 0, 0, 4000000]'
e2e_payload "$E2E_DIR/reqs" 'app.dat=the product'
project '{6A0F3E11-2B8C-4C1D-9E7A-5F6B7C8D9E03}' E2EProgramsReqs "" "$requirements" "$reqs" | e2e_build "$E2E_DIR/reqs"
E2E_LOG_GLOB='E2EProgramsReqs-*.log'
e2e_snapshot before_reqs
e2e_run "$E2E_DIR/reqs/out/Setup.exe" /q2
check "a machine that fails the requirements ends with exit code 11 (got $E2E_EXIT)" test "$E2E_EXIT" -eq 11
check "the refusal is traced" e2e_log_has '\|VLS:W0004\|'
e2e_snapshot after_reqs
e2e_allow 'file:C:\users\*\Temp\E2EProgramsReqs-*.log'
check "nothing is installed" e2e_compare before_reqs after_reqs
e2e_run "$E2E_DIR/reqs/out/Setup.exe" /q2 /f
check "with /f it installs (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
check "the product's file is there" test -f "$WINEPREFIX/drive_c/Program Files/E2E Programs/app.dat"
e2e_end
