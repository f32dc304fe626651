#!/usr/bin/env bash
# The wizard in German: the package run without /l: asks for the language,
# and after Deutsch is chosen there the welcome page comes in German; a run
# with /l:1031 shows every page of a first installation in German and
# installs; the cached setup program run with /l:1031 shows the maintenance
# page in German, and Cancel asks in German and leads to the German
# Cancelled page. A screenshot of every page stays in the test's folder.
source "$(dirname "$0")/e2e.sh"
source "$(dirname "$0")/ui_helpers.sh"
source "$(dirname "$0")/wizard_helpers.sh"
e2e_begin "$@"

# A payload that keeps the progress page up long enough for its photograph.
wizard_project "$E2E_DIR/pkg" "E2E Wizard Deutsch" "{4B8D0F13-6E2A-4C79-A1D5-8F0B2E4C6A37}" "[1033, 1031]" \
  "$(wizard_payload "$E2E_DIR/pkg" 60)"
setup=$E2E_DIR/pkg/out/Setup.exe

german_page() {
  local page=$1 button=$2 text=$3
  ui_wait_page "$page" >/dev/null || { echo "  no $page page"; return 1; }
  ui_shot "page-$page-de" "" "$(ui_page "$page")"
  local shown
  shown=$(ui_on "$page" text "$button")
  [ "$shown" = "$text" ] || { echo "  the $page page's button $button reads '$shown', not '$text'"; return 1; }
}

# The language chosen in the language dialog of the package (a run without /l:),
# before anything is installed.
e2e_start "$setup"
check "the language dialog comes" ui wait "" "$UI_LANGUAGE"
lines=$(ui lines "" "$UI_LANGUAGE" 256)
german=$(printf '%s\n' "$lines" | grep -n '^Deutsch' | cut -d: -f1)
check "it offers Deutsch ($(echo $lines | tr '\n' ' '))" test -n "$german"
ui pick "" "$UI_LANGUAGE" 256 $((german - 1))
ui click "" "$UI_LANGUAGE" 1
check "after Deutsch the welcome page comes in German" german_page welcome "$UI_NEXT" "&Weiter >"
check "and Cancel, Ja end the run" wizard_cancel welcome
e2e_finish
check "with exit code 5 (exit $E2E_EXIT)" test "$E2E_EXIT" -eq 5

e2e_start "$setup" /l:1031
check "the welcome page in German" german_page welcome "$UI_NEXT" "&Weiter >"
check "with Abbrechen" test "$(ui_on welcome text "$UI_CANCEL")" = Abbrechen
wizard_next welcome
check "the important information in German" german_page readme "$UI_BACK" "< &Zurück"
wizard_next readme
check "the licence in German" german_page licence "$UI_NEXT" "&Weiter >"
ui_on licence tick "$UI_AGREE"
wizard_next licence
check "the options in German" german_page options "$UI_NEXT" "&Installieren"
check "with the German component names" grep -q '^Hauptdateien' <<<"$(ui_on options tree "$UI_TREE")"
wizard_next options
if ui wait "" "$(ui_page progress)" 5000 >/dev/null; then ui_shot page-progress-de "" "$(ui_page progress)"; fi
check "the completed page comes" ui_wait_page completed 120000
check "the completed page in German" german_page completed "$UI_FINISH" "&Fertig stellen"
check "the German run installs" wizard_finish
check "with exit code 0 (exit $E2E_EXIT)" test "$E2E_EXIT" -eq 0
check "the program is there" test -f "$WINEPREFIX/drive_c/Program Files/E2E Wizard Deutsch/app.txt"

# The installed product's cached setup program in German: the maintenance
# page, then Cancel and Ja: the Cancelled page.
cached=$(ls "$WINEPREFIX/drive_c/windows/Installer/{4B8D0F13-6E2A-4C79-A1D5-8F0B2E4C6A37}/"*.exe 2>/dev/null | head -n 1)
check "the product cache holds the setup program" test -n "$cached"
e2e_start "$cached" /l:1031
check "the maintenance page comes in German" german_page maintenance "$UI_NEXT" "&Weiter >"
check "Cancel" ui_on maintenance click "$UI_CANCEL"
check "the query has German buttons" test "$(ui text "" "$(ui_page box)" "$UI_YES")" = "&Ja"
ui_shot query-de
ui click "" "$(ui_page box)" "$UI_YES"
check "the Cancelled page in German" german_page cancelled "$UI_FINISH" "&Fertig stellen"
ui_on cancelled click "$UI_FINISH"
e2e_finish
check "the cancelled run ends with exit code 5 (exit $E2E_EXIT)" test "$E2E_EXIT" -eq 5
check "the product stays installed" test -f "$WINEPREFIX/drive_c/Program Files/E2E Wizard Deutsch/app.txt"

e2e_end
