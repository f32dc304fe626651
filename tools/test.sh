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
# The shared prefix's server and desktop are started on the tests' display
# before any test, so that no test's program starts them elsewhere. A test
# that fails runs once more: Wine itself now and then fails to start a
# program under load; a fault of ours fails both times.
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  "$1/wine-run" cmd.exe /c exit 0 </dev/null >/dev/null 2>&1
  shift
  exec ctest "$@"' vel-tests "$build" --test-dir "$build" --output-on-failure --repeat until-pass:2 -j"$(nproc)" "$@" || status=$?
if [ "$status" != 0 ]; then
  # What the machine looked like when tests failed: a full disk, a lack of
  # memory or programs left running show here.
  echo "--- machine at the end of the failed run"
  df -h "$build" /tmp 2>/dev/null || true
  free -m 2>/dev/null || true
  ps -eo pid,etimes,pcpu,rss,args --sort=-pcpu 2>/dev/null | grep -v ' ps -eo' | head -40 || true
fi
WINEPREFIX=$VEL_WINEPREFIX /usr/lib/wine/wineserver64 -k 2>/dev/null || true
exit $status
