# ui_helpers.sh: sourced after e2e.sh by the tests that drive the setup's
# dialogs from another program in the test's prefix (e2e_ui_drive.exe).
#
#   e2e_start PROGRAM ARGS...   starts the program in the background (E2E_PID)
#   e2e_finish                  waits for it (at most 120 s); exit code in E2E_EXIT
#   ui STEP ARGS...             one step of e2e_ui_drive.exe (see ui_drive.cpp); its output on stdout
#   ui_shot NAME                a screenshot as $E2E_DIR/NAME.png (BMP when no converter is there)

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
  ui shot "$(e2e_winpath "$bmp")" || return 1
  local convert
  convert=$(dpkg -L imagemagick-6.q16 2>/dev/null | grep '/bin/convert-im6.q16$' | head -n 1)
  if [ -n "$convert" ] && "$convert" "$bmp" -trim "$E2E_DIR/$1.png" 2>/dev/null; then rm -f "$bmp"; fi
}
