#!/usr/bin/env bash
# Builds everything, then runs Setup.exe under the build's Wine with a few
# command lines and shows for each its exit code and the start of its trace log.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/build.sh >/dev/null
build=${VEL_BUILD_DIR:-build}
export VEL_WINEPREFIX=$PWD/$build/wineprefix
runner=$build/wine-run
setup=$build/bin/Setup.exe

newest_log() {
  ls -t "$VEL_WINEPREFIX"/drive_c/users/*/[Tt]emp/Setup????????.log 2>/dev/null | head -n 1 || true
}

run() {
  echo "=== Setup.exe $*"
  local before code=0 log
  before=$(newest_log)
  "$runner" "$setup" "$@" || code=$?
  # Wine hands on the low 8 bits of the exit code: 255 is -1.
  if [ "$code" = 255 ]; then echo "exit code: -1"; else echo "exit code: $code"; fi
  log=$(newest_log)
  if [ -n "$log" ] && [ "$log" != "$before" ]; then
    echo "trace log: $log"
    head -n 12 "$log" | sed -e '1s/^\xEF\xBB\xBF//' -e 's/^/    /'
  else
    echo "trace log: none written"
  fi
  echo
}

run /q2 '/?'
run /q2 /install
run /q2 /l:0x0407 /remove
run /q2 /p:secret /install:C:\\Target NAME=VALUE

WINEPREFIX=$VEL_WINEPREFIX /usr/lib/wine/wineserver64 -k 2>/dev/null || true
