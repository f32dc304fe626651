#!/usr/bin/env bash
# Cancel on the progress page while the files are being copied: the query
# comes, Yes rolls back what was copied, the Cancelled page comes, Finish
# ends the run with exit code 5 and the machine is as it was before. The
# payload (a few hundred files of 1 MB, stored without compression) is made
# by the test, so that the copying lasts long enough to be interrupted.
source "$(dirname "$0")/e2e.sh"
source "$(dirname "$0")/ui_helpers.sh"
source "$(dirname "$0")/wizard_helpers.sh"
e2e_begin "$@"

wizard_project "$E2E_DIR/pkg" "E2E Wizard Slow" "{9E3F5A72-1B4C-4D68-8F2A-4B6D8E0A2C15}" "[1033]" \
  "$(wizard_payload "$E2E_DIR/pkg" 300)"
setup=$E2E_DIR/pkg/out/Setup.exe

e2e_snapshot before
e2e_start "$setup"
check "the walk reaches the options page" wizard_to_options
check "Install" wizard_next options
check "the progress page comes" ui_wait_page progress
ui_shot page-progress "" "$(ui_page progress)"
# Pressed by the driver the moment the first big file's folder appears.
check "Cancel while the files are copied" \
  ui_on progress click-when "$UI_CANCEL" 'C:\Program Files\E2E Wizard Slow\big' 60000
check "the query comes" ui caption "" >/dev/null
ui_shot progress-query
check "Yes" ui click "" "$(ui_page box)" "$UI_YES"
check "the Cancelled page comes" ui_wait_page cancelled 120000
check "Finish" ui_on cancelled click "$UI_FINISH"
e2e_finish
check "the run ends with exit code 5 (exit $E2E_EXIT)" test "$E2E_EXIT" -eq 5
e2e_snapshot after
# Besides the log: what Wine's own window code writes for the user the first
# time a box is shown.
e2e_allow 'file:C:\users\*\Temp\E2EWizardSlow-*.log' \
  'reg:HKEY_CURRENT_USER\Software\Wine\Temporary System Parameters\*' \
  'reg:HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\Advanced\*'
check "the rollback leaves the machine as before" e2e_compare before after
check "no copied file is left" test ! -e "$WINEPREFIX/drive_c/Program Files/E2E Wizard Slow"
e2e_end
