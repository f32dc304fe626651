#!/usr/bin/env bash
# The pages besides a first installation's, in English and German: the
# compact progress window of a run with /q1 (no banner, Cancel disabled), the
# Resume page of a run with /resume (Resume goes on to the progress and the
# completed page), and the Restart page that follows a removal needing a
# restart (its No answer ends the run without restarting).
source "$(dirname "$0")/e2e.sh"
source "$(dirname "$0")/ui_helpers.sh"
source "$(dirname "$0")/wizard_helpers.sh"
e2e_begin "$@"

code="{7E0A2C46-5B3D-4F91-8C6E-3A5F7B9D1E28}"
wizard_project "$E2E_DIR/pkg" "E2E Wizard More" "$code" "[1033, 1031]" "$(wizard_payload "$E2E_DIR/pkg" 60)"
setup=$E2E_DIR/pkg/out/Setup.exe
product=$WINEPREFIX/drive_c/Program\ Files/E2E\ Wizard\ More

for language in 1033 1031; do
  suffix=$([ $language = 1031 ] && echo -de || echo "")
  e2e_start "$setup" /q1 /l:$language
  check "/q1 /l:$language shows the compact progress window" ui_wait_page compact
  check "whose Cancel is disabled" test "$(ui_on compact enabled "$UI_CANCEL")" = 0
  ui_shot "page-compact$suffix" "" "$(ui_page compact)"
  e2e_finish
  check "the quiet run installs (exit $E2E_EXIT)" test "$E2E_EXIT" -eq 0
  cached=$(ls "$WINEPREFIX/drive_c/windows/Installer/$code/"*.exe 2>/dev/null | head -n 1)
  check "the product cache holds the setup program" test -n "$cached"

  e2e_start "$cached" /resume /l:$language
  check "/resume shows the Resume page" ui_wait_page resume
  ui_shot "page-resume$suffix" "" "$(ui_page resume)"
  check "Resume goes on" ui_on resume click "$UI_NEXT"
  check "to the completed page" ui_wait_page completed 120000
  ui_on completed click "$UI_FINISH"
  e2e_finish
  check "the resumed run ends with exit code 0 (exit $E2E_EXIT)" test "$E2E_EXIT" -eq 0

  e2e_start "$cached" /remove /l:$language VlsRebootRequired=1
  check "a removal that needs a restart shows the Restart page" ui_wait_page restart 120000
  ui_shot "page-restart$suffix" "" "$(ui_page restart)"
  check "No, later" ui_on restart tick 1063
  check "Finish" ui_on restart click "$UI_OK"
  # The answer clears the restart, yet no Completed page follows: the run
  # ends by itself (a page waiting for Finish would hold it until the timeout).
  e2e_finish
  check "the removal ends without another page (exit $E2E_EXIT)" test "$E2E_EXIT" -eq 0 -o "$E2E_EXIT" -eq 12
  check "the product is removed" test ! -e "$product/app.txt"
  e2e_wait_gone VelDel.exe >/dev/null
  e2e_wait_cache_gone "$code"
done
e2e_end
