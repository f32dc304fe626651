#!/usr/bin/env bash
# A package whose language is written right to left (Hebrew): every page
# of its wizard is laid out right to left (WS_EX_LAYOUTRTL), the walk
# through them installs the product, and its questions come right to left.
source "$(dirname "$0")/e2e.sh"
source "$(dirname "$0")/ui_helpers.sh"
source "$(dirname "$0")/wizard_helpers.sh"
e2e_begin "$@"

wizard_project "$E2E_DIR/pkg" "E2E Wizard RTL" "{2D5F7B94-3A1C-4E86-9B0D-1C3E5A7F9B48}" "[1037]"
setup=$E2E_DIR/pkg/out/Setup.exe

mirrored() {
  local style
  style=$(ui exstyle "" "$(ui_page "$1")") || return 1
  (( (16#$style & 0x400000) != 0 )) || { echo "  the $1 page's extended style $style has no WS_EX_LAYOUTRTL"; return 1; }
}

e2e_start "$setup"
for page in welcome readme licence; do
  check "the $page page comes" ui_wait_page "$page"
  check "laid out right to left" mirrored "$page"
  ui_shot "page-$page-rtl" "" "$(ui_page "$page")"
  [ "$page" = licence ] && ui_on licence tick "$UI_AGREE"
  wizard_next "$page"
done
check "the options page comes" ui_wait_page options
check "laid out right to left" mirrored options
check "Cancel on it" ui_on options click "$UI_CANCEL"
check "the query comes" ui caption "" >/dev/null
ui_shot query-rtl
check "answered No the page stays" ui click "" "$(ui_page box)" "$UI_NO"
check "(still there)" ui_wait_page options
wizard_next options
check "the completed page comes, right to left" ui_wait_page completed
check "(mirrored)" mirrored completed
check "the run installs" wizard_finish
check "with exit code 0 (exit $E2E_EXIT)" test "$E2E_EXIT" -eq 0
check "the program is there" test -f "$WINEPREFIX/drive_c/Program Files/E2E Wizard RTL/app.txt"
e2e_end
