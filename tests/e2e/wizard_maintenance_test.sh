#!/usr/bin/env bash
# The maintenance page of an installed product, in runs of its cached setup
# program (what the list of installed programs starts), driven as a person
# would: change (one component removed, another added through the option
# tree), repair (a deleted file comes back) and remove (the machine as before
# the installation, the runs' logs aside).
source "$(dirname "$0")/e2e.sh"
source "$(dirname "$0")/ui_helpers.sh"
source "$(dirname "$0")/wizard_helpers.sh"
e2e_begin "$@"

code="{6C9A1B37-4D2E-4F80-9A5C-2E7B1D3F8A04}"
wizard_project "$E2E_DIR/pkg" "E2E Wizard Care" "$code"
setup=$E2E_DIR/pkg/out/Setup.exe
product=$WINEPREFIX/drive_c/Program\ Files/E2E\ Wizard\ Care

# Starts the cached setup program of the installed product and chooses on the
# maintenance page.
maintain() {
  local choice=$1
  e2e_start "$cached"
  ui_wait_page maintenance >/dev/null || { echo "  no maintenance page"; return 1; }
  ui_on maintenance tick "$choice" && ui_on maintenance until "$UI_NEXT" enabled 10000 &&
    ui_on maintenance click "$UI_NEXT"
}

e2e_snapshot before
e2e_run "$setup" /q2
check "the quiet installation succeeds (exit $E2E_EXIT)" test "$E2E_EXIT" -eq 0
check "with the extras" test -f "$product/extras/extra.txt"
# The copy of the setup program that the uninstall entry starts.
cached=$(ls "$WINEPREFIX/drive_c/windows/Installer/$code/"*.exe 2>/dev/null | head -n 1)
check "the product cache holds the setup program" test -n "$cached"

# Change: the extras out, the tools in.
e2e_start "$cached"
check "the maintenance page comes" ui_wait_page maintenance
check "no choice is made yet: Next is disabled" test "$(ui_on maintenance enabled "$UI_NEXT")" = 0
ui_shot page-maintenance "" "$(ui_page maintenance)"
ui_on maintenance tick "$UI_MODIFY" && ui_on maintenance until "$UI_NEXT" enabled 10000 && ui_on maintenance click "$UI_NEXT"
check "change leads to the options" ui_wait_page options
check "deselecting the extras" ui_on options toggle "$UI_TREE" "Extra files"
check "selecting the tools" ui_on options toggle "$UI_TREE" "Tool files"
check "Install" wizard_next options
check "the change completes" wizard_finish
check "with exit code 0 (exit $E2E_EXIT)" test "$E2E_EXIT" -eq 0
check "the extras are removed" test ! -e "$product/extras/extra.txt"
check "the tools are installed" test -f "$product/tools/tool.txt"
check "the program stays" test -f "$product/app.txt"

# Repair: a deleted file comes back.
rm -f "$product/app.txt"
check "repair is chosen" maintain "$UI_REPAIR"
check "the repair completes" wizard_finish
check "with exit code 0 (exit $E2E_EXIT)" test "$E2E_EXIT" -eq 0
check "the deleted file is back" test -f "$product/app.txt"
check "the tools are still there" test -f "$product/tools/tool.txt"

# Remove: the machine as before.
check "remove is chosen" maintain "$UI_REMOVE"
check "the completed page says the product was removed" \
  grep -qi "removed\|remov" <<<"$(ui_wait_page completed && ui_on completed text "$UI_TEXT")"
ui_shot page-removed "" "$(ui_page completed)"
check "the removal completes" wizard_finish
check "with exit code 0 (exit $E2E_EXIT)" test "$E2E_EXIT" -eq 0
check "the cleanup helper ends" e2e_wait_gone VelDel.exe
check "the cached package is deleted" e2e_wait_cache_gone "$code"
e2e_snapshot after
e2e_allow 'file:C:\users\*\Temp\E2EWizardCare-*.log' 'file:C:\users\*\Temp\VelDel.exe' \
  'reg:HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\Session Manager\"PendingFileRenameOperations"' \
  'reg:HKEY_CURRENT_USER\Software\Wine\Temporary System Parameters\*' \
  'reg:HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\Advanced\*'
check "the machine is as before the installation" e2e_compare before after
e2e_end
