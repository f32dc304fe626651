# ui_helpers.sh: sourced after e2e.sh by the tests that drive the setup's
# dialogs from another program in the test's prefix (e2e_ui_drive.exe);
# tools/demo.sh sources it too, with E2E_WINE, E2E_BUILD and E2E_DIR of its own.
#
#   e2e_start PROGRAM ARGS...   starts the program in the background (E2E_PID)
#   e2e_finish [SECONDS]        waits for it (at most 120 s in all); exit code in E2E_EXIT
#   ui STEP ARGS...             one step of e2e_ui_drive.exe (see ui_drive.cpp); its output on stdout
#   ui_shot NAME [CAPTION IDS]  a screenshot of the screen (or of that dialog's window) as
#                               $E2E_DIR/NAME.png (BMP when no converter is there)
#   ui_page PAGE                the ids that tell a standard page apart (for the steps' IDS)
#   ui_wait_page PAGE [MS]      waits (60 s by default) until the standard page is drawn
#   ui_on PAGE STEP ARGS...     a step on the standard page: ui STEP "" IDS ARGS...
#   ui_is_page PAGE             true when the page is shown now (no waiting)
#
# The pages, by the controls only they hold: welcome, readme (important
# information), licence, options, progress, completed, cancelled, maintenance,
# resume, restart; message boxes (the query to cancel) are "box".

# Control ids of the standard pages (those that identify a page first).
UI_BACK=12323
UI_NEXT=12324
UI_FINISH=12325
UI_CANCEL=2
UI_BANNER=1001
UI_YES=6
UI_NO=7
UI_OK=1

e2e_start() {
  local program=$1
  shift
  case $program in /*) program=$(e2e_winpath "$program") ;; esac
  E2E_RUNS=$((${E2E_RUNS:-0} + 1))
  E2E_OUTPUT=$E2E_DIR/run$E2E_RUNS.out
  timeout 120 "$E2E_WINE" "$program" "$@" </dev/null >"$E2E_OUTPUT" 2>&1 &
  E2E_PID=$!
}

e2e_finish() {
  E2E_EXIT=0
  wait "$E2E_PID" || E2E_EXIT=$?
}

ui() { "$E2E_WINE" "$E2E_BUILD/tests/e2e_ui_drive.exe" "$@" </dev/null 2>/dev/null | tr -d '\r'; return "${PIPESTATUS[0]}"; }

ui_shot() {
  local bmp=$E2E_DIR/$1.bmp
  shift
  ui shot "$(e2e_winpath "$bmp")" "$@" || return 1
  local convert
  convert=$(dpkg -L imagemagick-6.q16 2>/dev/null | grep '/bin/convert-im6.q16$' | head -n 1)
  local trim=(-trim)
  [ $# -gt 0 ] && trim=()
  if [ -n "$convert" ] && "$convert" "$bmp" "${trim[@]}" -strip "${bmp%.bmp}.png" 2>/dev/null; then rm -f "$bmp"; fi
}

ui_page() {
  case $1 in
    welcome) echo "$UI_NEXT,1013" ;;        # the legal notice
    readme) echo "$UI_NEXT,1020,!1021" ;;   # a rich text without the agreement
    licence) echo "$UI_NEXT,1020,1021" ;;   # the rich text and the agreement
    options) echo "$UI_NEXT,1030" ;;        # the option tree
    progress) echo "1052,$UI_BANNER" ;;     # the progress bar under a banner
    compact) echo "1052,!$UI_BANNER" ;;     # the compact progress window
    completed) echo "$UI_FINISH,1062" ;;    # the restart question (hidden unless needed)
    cancelled) echo "$UI_FINISH,!1062" ;;
    maintenance) echo "1070,1071,1072" ;;   # change, repair, remove
    resume) echo "1014,!1013" ;;            # About without the legal notice
    restart) echo "1060,1062" ;;            # the icon and the restart question
    box) echo "0xFFFF" ;;
    *) echo "ui_page: no page $1" >&2; return 1 ;;
  esac
}

# The language dialog: its list, prompt and OK (the extraction's progress
# window has a text 256 and a bar 257 too).
UI_LANGUAGE=256,257,1

# Ids on the pages that the tests read and press.
UI_AGREE=1021
UI_TREE=1030
UI_FOLDER=1042
UI_BROWSE=1043
UI_MODIFY=1070
UI_REPAIR=1071
UI_REMOVE=1072
UI_TITLE=1002
UI_TEXT=1003

# A page that does not come leaves a screenshot of what came instead.
ui_wait_page() { ui wait "" "$(ui_page "$1")" "${2:-60000}" || { ui_shot "missing-$1"; return 1; }; }
ui_on() {
  local page=$1 step=$2
  shift 2
  ui "$step" "" "$(ui_page "$page")" "$@"
}
ui_is_page() { ui wait "" "$(ui_page "$1")" 0 >/dev/null; }
