#!/usr/bin/env bash
# Builds everything and runs every test under Wine (with a virtual display).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/build.sh
build=${VEL_BUILD_DIR:-build}
export VEL_WINEPREFIX=$PWD/$build/wineprefix
# A server left running by an earlier session keeps a desktop bound to a
# display that is gone, on which the tests' programs would wait: start anew.
WINEPREFIX=$VEL_WINEPREFIX /usr/lib/wine/wineserver64 -k 2>/dev/null || true
status=0
xvfb-run -a -s "-screen 0 1024x768x24" \
  ctest --test-dir "$build" --output-on-failure -j"$(nproc)" "$@" || status=$?
WINEPREFIX=$VEL_WINEPREFIX /usr/lib/wine/wineserver64 -k 2>/dev/null || true
exit $status
