# install_helpers.sh: helpers of the installation tests (sourced after e2e.sh).

# The Windows path of a program of the build's tests folder (e2e_hold_file.exe, ...).
e2e_test_program() { e2e_winpath "$E2E_BUILD/tests/$1"; }

# e2e_payload FOLDER ITEM...: the payload files of the package folder FOLDER,
# in FOLDER/payload: NAME=CONTENT (a line of text) or NAME@FILE (a copy of FILE).
e2e_payload() {
  local folder=$1 item
  shift
  mkdir -p "$folder/payload"
  for item in "$@"; do
    case $item in
      *@*) cp -- "${item#*@}" "$folder/payload/${item%%@*}" ;;
      *=*) printf '%s\n' "${item#*=}" >"$folder/payload/${item%%=*}" ;;
    esac
  done
}

# e2e_hold FILE: a program of the test's prefix holds the Windows path FILE
# open without sharing until e2e_release; false when it cannot open it.
e2e_hold() {
  E2E_HOLD_READY=$E2E_DIR/hold.ready
  E2E_HOLD_STOP=$E2E_DIR/hold.stop
  rm -f -- "$E2E_HOLD_READY" "$E2E_HOLD_STOP"
  "$E2E_WINE" "$(e2e_test_program e2e_hold_file.exe)" "$1" "$(e2e_winpath "$E2E_HOLD_READY")" \
    "$(e2e_winpath "$E2E_HOLD_STOP")" </dev/null >"$E2E_DIR/hold.out" 2>&1 &
  E2E_HOLD_PID=$!
  local tries
  for ((tries = 0; tries < 300; tries++)); do
    [ -f "$E2E_HOLD_READY" ] && return 0
    kill -0 "$E2E_HOLD_PID" 2>/dev/null || break
    sleep 0.1
  done
  cat "$E2E_DIR/hold.out"
  return 1
}

# e2e_release: the holder lets the file go and ends.
e2e_release() {
  : >"$E2E_HOLD_STOP"
  wait "$E2E_HOLD_PID"
}

# e2e_log_has PATTERN: true when the newest trace log of the user's temporary
# folder whose name matches E2E_LOG_GLOB has a line matching the extended
# regular expression PATTERN.
e2e_log_has() {
  local log
  log=$(e2e_temp_file "$E2E_LOG_GLOB")
  if [ -z "$log" ]; then
    echo "  no log $E2E_LOG_GLOB in $E2E_TEMP"
    return 1
  fi
  grep -aqE -- "$1" "$log" && return 0
  echo "  no line matching '$1' in $log"
  return 1
}

# e2e_pending_renames: the data of PendingFileRenameOperations, one string a line.
e2e_pending_renames() {
  E2E_RUNS=$((${E2E_RUNS:-0} + 1))
  local out=$E2E_DIR/run$E2E_RUNS.out
  "$E2E_WINE" reg query 'HKLM\System\CurrentControlSet\Control\Session Manager' /v PendingFileRenameOperations \
    </dev/null >"$out" 2>&1 || return 0
  grep -a 'PendingFileRenameOperations' "$out" | sed 's/.*REG_MULTI_SZ[[:blank:]]*//; s/\\0/\n/g' | tr -d '\r'
}

# e2e_entry_value SNAPSHOT CODE NAME: a value of the uninstall entry of product CODE.
e2e_entry_value() {
  e2e_value "$1" "reg:HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$2\\\"$3\""
}

# e2e_cached_setup SNAPSHOT CODE: the Linux path of the cached setup program of
# product CODE (the uninstall entry's DisplayIcon, which the package leaves as it is).
e2e_cached_setup() {
  local windows
  windows=$(e2e_entry_value "$1" "$2" DisplayIcon) || return 1
  windows=${windows%%,*}
  windows=${windows#C:\\}
  printf '%s/drive_c/%s' "$WINEPREFIX" "${windows//\\//}"
}
