#!/usr/bin/env bash
# The options page: the option tree shows the components with their states;
# toggling a selected component deselects it, and its files are not
# installed. Browse (enabled for a component whose folder may change) opens
# the folder browser, and its Cancel leaves the page as it was.
source "$(dirname "$0")/e2e.sh"
source "$(dirname "$0")/ui_helpers.sh"
source "$(dirname "$0")/wizard_helpers.sh"
e2e_begin "$@"

wizard_project "$E2E_DIR/pkg" "E2E Wizard Options" "{1F6B3D84-2C7E-4A95-8E0B-7C3A5D9E1F26}"
setup=$E2E_DIR/pkg/out/Setup.exe
browser=256,257,1  # the folder browser: its edit, its folder tree, OK

image_of() { ui_on options tree "$UI_TREE" | awk -F '\t' -v t="$1" '{ sub(/^ +/, "", $1) } $1 == t { print $2; exit }'; }

# Waits up to 10 s until the tree item shows the image.
until_image() {
  local tries
  for ((tries = 0; tries < 20; tries++)); do
    [ "$(image_of "$1")" = "$2" ] && return 0
    sleep 0.5
  done
  echo "  $1 shows image $(image_of "$1"), not $2"
  return 1
}

e2e_start "$setup"
check "the walk reaches the options page" wizard_to_options
selected=$(image_of "Extra files")
unselected=$(image_of "Tool files")
check "a selected and an unselected component look different ($selected, $unselected)" \
  test -n "$selected" -a -n "$unselected" -a "$selected" != "$unselected"
check "toggling the extras" ui_on options toggle "$UI_TREE" "Extra files"
check "deselects them" until_image "Extra files" "$unselected"
ui_shot options-extras-off "" "$(ui_page options)"
check "selecting the main component" ui_on options select "$UI_TREE" "Main files"
check "shows its description" ui_on options until 1032 shown 10000
check "Browse is enabled for a folder that may change" ui_on options until "$UI_BROWSE" enabled 10000
check "Browse opens the folder browser" ui_on options click "$UI_BROWSE"
check "(it comes)" ui wait "" "$browser"
ui_shot folder-browser "" "$browser"
check "Cancel in the browser" ui click "" "$browser" 2
check "(it goes)" ui gone "" "$browser" 20000
check "and the options page stays" ui_is_page options
check "Install" wizard_next options
check "the run completes" wizard_finish
check "with exit code 0 (exit $E2E_EXIT)" test "$E2E_EXIT" -eq 0
product=$WINEPREFIX/drive_c/Program\ Files/E2E\ Wizard\ Options
check "the program is installed" test -f "$product/app.txt"
check "the deselected extras are not installed" test ! -e "$product/extras/extra.txt"
check "nor the tools" test ! -e "$product/tools/tool.txt"
e2e_end
