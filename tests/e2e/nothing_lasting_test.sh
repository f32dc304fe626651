#!/usr/bin/env bash
# A package whose sequences only set variables leaves the machine as it was:
# after a quiet run (which nothing completes, so it is rolled back) only the
# run's trace log in the temporary folder is new.
source "$(dirname "$0")/e2e.sh"
e2e_begin "$@"

e2e_build "$E2E_DIR/pkg" <<'TOML'
[product]
name = "E2E Nothing Lasting"
version = "1.0"
publisher = "Example"
product_code = "{8E2D4C1A-5B3F-4A6E-9D70-1C2B3A4F5E6D}"
default_folder = "<ProgramFilesFolder>\\E2E Nothing Lasting"
languages = [1033]
log_name = "E2ENothing"
main_sequence = "Main"
execute_sequence = "After"

[[variables]]
name = "Step"
value = "none"

[[sequences]]
name = "Main"
[[sequences.actions]]
type = "set_variable"
name = "First"
variable = "Step"
value = "first"
[[sequences.actions]]
type = "set_variable"
name = "Second"
variable = "Step"
value = "<Step>, second"

[[sequences]]
name = "After"
[[sequences.actions]]
type = "set_variable"
name = "Last"
variable = "Step"
value = "<Step>, after"
TOML

e2e_snapshot before
e2e_run "$E2E_DIR/pkg/out/Setup.exe" /q2
check "the run is rolled back (exit code 6, not $E2E_EXIT)" test "$E2E_EXIT" -eq 6
log=$(e2e_temp_file 'E2ENothing-*-Install.log')
check "the run's log is in the temporary folder" test -n "$log"
check "the sequences ran" grep -aq '|Step|first, second|first, second, after' "$log"
e2e_snapshot after

e2e_allow 'file:C:\users\*\Temp\E2ENothing-*-Install.log'
check "nothing but the log differs" e2e_compare before after
check "the log is the added file" e2e_differs before after added 'file:C:\users\*\Temp\E2ENothing-*-Install.log'
e2e_end
