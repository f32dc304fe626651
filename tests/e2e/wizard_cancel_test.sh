#!/usr/bin/env bash
# Cancel on each page of a first installation: answered No, the query goes
# and the page stays, usable; answered Yes, the Cancelled page comes, Finish
# ends the run with exit code 5 and the machine is as it was before (the
# runs' logs aside).
source "$(dirname "$0")/e2e.sh"
source "$(dirname "$0")/ui_helpers.sh"
source "$(dirname "$0")/wizard_helpers.sh"
e2e_begin "$@"

wizard_project "$E2E_DIR/pkg" "E2E Wizard Cancel" "{8D2E4F61-0A3B-4C57-B9E1-6F4A2C8D0E93}"
setup=$E2E_DIR/pkg/out/Setup.exe

# Cancel, then No: the query box goes, the page is still there and takes Next.
cancel_no() {
  local page=$1
  ui_on "$page" click "$UI_CANCEL" || return 1
  local query
  query=$(ui caption "" | tail -n 1)
  [ -n "$query" ] || { echo "  no query on the $page page"; return 1; }
  ui click "" "$(ui_page box)" "$UI_NO" && ui gone "" "$(ui_page box)" 20000 && ui_is_page "$page"
}

# Yes on the page: the Cancelled page, Finish, exit code 5.
cancel_yes() {
  local page=$1
  ui_on "$page" click "$UI_CANCEL" && ui click "" "$(ui_page box)" "$UI_YES" || return 1
  ui_wait_page cancelled >/dev/null || { echo "  no Cancelled page after Yes on the $page page"; return 1; }
  [ "$page" = options ] && ui_shot page-cancelled "" "$(ui_page cancelled)"
  ui_on cancelled click "$UI_FINISH" || return 1
  e2e_finish
  [ "$E2E_EXIT" -eq 5 ] || { echo "  exit code $E2E_EXIT after Yes on the $page page"; return 1; }
}

e2e_snapshot before
e2e_start "$setup"
for page in welcome readme licence options; do
  check "Cancel and No on the $page page keep it" cancel_no "$page"
  [ "$page" = licence ] && ui_on licence tick "$UI_AGREE"
  [ "$page" = options ] || wizard_next "$page"
done
check "Cancel and Yes on the options page: the Cancelled page, exit 5" cancel_yes options
for page in welcome readme licence; do
  e2e_start "$setup"
  case $page in
    readme) wizard_next welcome ;;
    licence) wizard_next welcome && wizard_next readme ;;
  esac
  check "Cancel and Yes on the $page page: the Cancelled page, exit 5" cancel_yes "$page"
done

e2e_snapshot after
# Besides the logs (one of two runs that end within the same second keeps
# its temporary name, Setup*.log): what Wine's own window code writes for the
# user the first time a box is shown.
e2e_allow 'file:C:\users\*\Temp\E2EWizardCancel-*.log' 'file:C:\users\*\Temp\Setup*.log' \
  'reg:HKEY_CURRENT_USER\Software\Wine\Temporary System Parameters\*' \
  'reg:HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\Advanced\*'
check "the machine is as before" e2e_compare before after
check "no product folder" test ! -e "$WINEPREFIX/drive_c/Program Files/E2E Wizard Cancel"
e2e_end
