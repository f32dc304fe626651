#!/usr/bin/env bash
# A first installation through every standard page, driven as a person
# would: the welcome page, the important information, the licence (Next
# stays disabled until the agreement is ticked, and again when it is
# unticked), the options, the progress page and the completed page; Back
# from the information, licence and options pages leads to the page before.
# Afterwards the product is installed with its default components, and
# nothing else changed. A screenshot of every page stays in the test's folder.
source "$(dirname "$0")/e2e.sh"
source "$(dirname "$0")/ui_helpers.sh"
source "$(dirname "$0")/wizard_helpers.sh"
e2e_begin "$@"

wizard_project "$E2E_DIR/pkg" "E2E Wizard" "{3A7C1E52-9B4D-4F18-A6E3-5D2B8C0F1A71}"
setup=$E2E_DIR/pkg/out/Setup.exe

e2e_snapshot before
e2e_start "$setup"
check "the welcome page comes" ui_wait_page welcome
check "it names the product" grep -q "E2E Wizard" <<<"$(ui_on welcome text "$UI_TITLE")"
check "its Back button is disabled" test "$(ui_on welcome enabled "$UI_BACK")" = 0
ui_shot page-welcome "" "$(ui_page welcome)"
check "Next leads to the important information" wizard_next welcome
check "which shows the readme" ui_wait_page readme
ui_shot page-readme "" "$(ui_page readme)"
check "Back on it returns to the welcome page" ui_on readme click "$UI_BACK"
check "(the welcome page again)" ui_wait_page welcome
wizard_next welcome
check "Next leads to the licence" wizard_next readme
check "the licence page comes" ui_wait_page licence
check "the agreement is not ticked" test "$(ui_on licence checked "$UI_AGREE")" = 0
check "Next is disabled until it is" test "$(ui_on licence enabled "$UI_NEXT")" = 0
ui_shot page-licence "" "$(ui_page licence)"
check "ticking the agreement" ui_on licence tick "$UI_AGREE"
check "enables Next" ui_on licence until "$UI_NEXT" enabled 10000
check "unticking it" ui_on licence untick "$UI_AGREE"
check "disables Next again" ui_on licence until "$UI_NEXT" disabled 10000
check "Back on the licence page" ui_on licence click "$UI_BACK"
check "returns to the important information" ui_wait_page readme
wizard_next readme
ui_wait_page licence >/dev/null
ui_on licence tick "$UI_AGREE"
check "Next on the licence page once agreed" wizard_next licence
check "the options page comes" ui_wait_page options
tree=$(ui_on options tree "$UI_TREE")
check "its tree lists the three components ($(echo $tree | tr '\n' ' '))" \
  test "$(printf '%s\n' "$tree" | grep -c -e '^Main files' -e '^Extra files' -e '^Tool files')" = 3
ui_shot page-options "" "$(ui_page options)"
check "Back on the options page" ui_on options click "$UI_BACK"
check "returns to the licence, still agreed" ui_wait_page licence
check "(the agreement kept)" test "$(ui_on licence checked "$UI_AGREE")" = 1
wizard_next licence
check "Install on the options page" wizard_next options
# The progress page of so small a product may be gone before it is seen.
if ui wait "" "$(ui_page progress)" 5000 >/dev/null; then ui_shot page-progress "" "$(ui_page progress)"; fi
check "the completed page comes" ui_wait_page completed
ui_shot page-completed "" "$(ui_page completed)"
check "Finish ends the run" wizard_finish
check "with exit code 0 (exit $E2E_EXIT)" test "$E2E_EXIT" -eq 0

e2e_snapshot after
e2e_allow 'file:C:\Program Files\E2E Wizard\*' 'file:C:\Program Files\E2E Wizard\' \
  'file:C:\users\*\Temp\*' 'file:C:\users\*\Temp\*\' 'file:C:\windows\Installer\*' 'file:C:\windows\Installer\*\' \
  'reg:HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\*' \
  'reg:HKEY_LOCAL_MACHINE\Software\*E2E Wizard*' 'reg:HKEY_LOCAL_MACHINE\Software\*{3A7C1E52-9B4D-4F18-A6E3-5D2B8C0F1A71}*' \
  'reg:HKEY_CURRENT_USER\Software\Wine\*' 'reg:HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\*'
check "nothing but the product changed" e2e_compare before after
check "the program is installed" e2e_differs before after added 'file:C:\Program Files\E2E Wizard\app.txt'
check "with the selected extras" e2e_differs before after added 'file:C:\Program Files\E2E Wizard\extras\extra.txt'
check "but not the tools nobody chose" test ! -e "$WINEPREFIX/drive_c/Program Files/E2E Wizard/tools/tool.txt"
check "and the uninstall entry" e2e_differs before after added 'reg:HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\*'
e2e_end
