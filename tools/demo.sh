#!/usr/bin/env bash
# Builds the demo product's package with the package builder, installs it
# silently under Wine, lists what was installed (the product's files, its
# shortcut, the uninstall entry) and removes it again with the command that
# its uninstall entry names ("QuietUninstallString"). For each run it prints
# the exit code and the sequences and actions of the run's trace log.
# Exits with 1 when a step fails: a run's exit code other than 0, or files,
# shortcuts or the uninstall entry left after the removal.
#   bash tools/demo.sh            (VEL_BUILD_DIR chooses the build folder)
set -euo pipefail
cd "$(dirname "$0")/.."
# The packages first: on a new machine they bring xvfb-run, which the next
# step needs (without a display Wine gives the setup no window at all, and
# the run ends with -1 before it starts).
if [ -z "${VEL_DEMO_DISPLAY:-}" ]; then bash tools/deps.sh; fi
# The setup creates its windows even in a quiet run: give Wine a virtual display when there is none.
if [ -z "${DISPLAY:-}" ] && [ -z "${VEL_DEMO_DISPLAY:-}" ]; then
  if ! command -v xvfb-run >/dev/null; then
    echo "demo: no display and no xvfb-run (Debian's xvfb package): the setup cannot create its windows" >&2
    exit 1
  fi
  VEL_DEMO_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@"
fi
build=${VEL_BUILD_DIR:-build}
export VEL_BUILD_DIR=$build
case $build in /*) build_abs=$build ;; *) build_abs=$PWD/$build ;; esac
failures=()
fail() { failures+=("$1"); echo "FAILED: $1"; }
# The whole build; when a part of it that the demo does not need fails,
# the demo still builds what it needs.
if ! bash tools/build.sh >"$build.demo-build.log" 2>&1; then
  echo "(the full build failed, see $build.demo-build.log; building the runtime, VelBuild and the demo's files only)"
  cmake --build "$build" --target Setup VelBuild demo_payload >/dev/null
fi
rm -f "$build.demo-build.log"
export VEL_WINEPREFIX=$build_abs/wineprefix
runner=$build/wine-run
# A server of an earlier session may hold a desktop on a display that is gone.
WINEPREFIX=$VEL_WINEPREFIX /usr/lib/wine/wineserver64 -k 2>/dev/null || true
package=$build/demo/Setup.exe

echo "=== tools/velbuild examples/demo/project.toml -o $package"
tools/velbuild examples/demo/project.toml -o "$package"
echo

# Trace codes of the action engine: sequence begin, transfer, cancelled or
# ended by an action, end, the sequence's return; an action's status text, its
# handler's result, an action not enabled or not confirmed; dangling references.
engine_codes='^0007(002[BCDEF]|0030|2008|2020|201E|201F|A04[0-3])\|'

run() {
  echo "=== $package $*"
  local marker code=0 log
  marker=$(mktemp)
  "$runner" "$package" "$@" || code=$?
  # Wine hands on the low 8 bits of the exit code: 255 is -1.
  if [ "$code" = 255 ]; then code=-1; fi
  echo "exit code: $code"
  if [ "$code" != 0 ]; then fail "$package $* ended with exit code $code"; fi
  # The log is written in the temporary folder and moved to its final name at the end of the run.
  log=$(find "$VEL_WINEPREFIX"/drive_c/users -name '*.log' -newer "$marker" -type f 2>/dev/null |
        xargs -r ls -t 2>/dev/null | head -n 1 || true)
  rm -f "$marker"
  if [ -z "$log" ]; then
    echo "trace log: none written"
  else
    echo "trace log: $log"
    head -n 3 "$log" | sed -e '1s/^\xEF\xBB\xBF//' -e 's/^/    /'
    echo "    ... sequences and actions:"
    local lines
    lines=$(grep -aE "$engine_codes" "$log" | head -n 40 || true)
    if [ -n "$lines" ]; then
      printf '%s\n' "$lines" | sed -e 's/^/    /'
    else
      echo "    (none ran; the last lines of the log:)"
      tail -n 6 "$log" | sed -e 's/^/    /'
    fi
  fi
  echo
}

uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
wine_reg() { "$runner" reg "$@" 2>/dev/null | tr -d '\r'; }
# The entry whose DisplayName is the demo's, as "key|QuietUninstallString".
demo_entry() {
  wine_reg query "$uninstall_key" /s | awk '
    /^HKEY_/ { key = $0; quiet = ""; shown = 0 }
    $1 == "DisplayName" && /Vel Demo/ { shown = 1 }
    $1 == "QuietUninstallString" { sub(/^ *QuietUninstallString +REG_SZ +/, ""); quiet = $0 }
    shown && quiet != "" { print key "|" quiet; exit }'
}
product_folder=$VEL_WINEPREFIX/drive_c/Program\ Files/Vel\ Demo

run /q2
start_menu=$VEL_WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs/Vel\ Demo
for folder in "$product_folder" "$start_menu"; do
  echo "=== installed files (${folder#"$VEL_WINEPREFIX/"})"
  if [ -d "$folder" ]; then
    (cd "$folder" && find . -type f -printf '    %P  (%s bytes)\n' | LC_ALL=C sort)
  else
    echo "    (the folder does not exist)"
  fi
done
echo
entry=$(demo_entry || true)
if [ -z "$entry" ]; then
  echo "=== uninstall entry: none found below $uninstall_key"
  fail "the installation wrote no uninstall entry"
  echo "=== removing with $package /q2 /remove instead"
  run /q2 /remove
else
  key=${entry%%|*}
  quiet=${entry#*|}
  echo "=== uninstall entry $key"
  wine_reg query "$key" | sed -n 's/^ \{4\}/    /p'
  echo
  # "C:\...\Setup.exe" /remove /q: the program in quotes, then its arguments.
  program=${quiet#\"}; program=${program%%\"*}
  read -r -a arguments <<<"${quiet:$((${#program} + 2))}"
  package=$program
  run "${arguments[@]}"
  # The cleanup helper finishes the removal after the setup has ended.
  sleep 2
  echo "=== after the removal"
  for folder in "$product_folder" "$start_menu"; do
    if [ -d "$folder" ]; then
      echo "    still there: ${folder#"$VEL_WINEPREFIX/"}"
      fail "the removal left ${folder#"$VEL_WINEPREFIX/"}"
    else
      echo "    gone: ${folder#"$VEL_WINEPREFIX/"}"
    fi
  done
  if "$runner" reg query "$key" >/dev/null 2>&1; then
    echo "    the uninstall entry is still there"
    fail "the removal left the uninstall entry $key"
  else
    echo "    the uninstall entry is gone"
  fi
fi

WINEPREFIX=$VEL_WINEPREFIX /usr/lib/wine/wineserver64 -k 2>/dev/null || true
if [ ${#failures[@]} -gt 0 ]; then
  echo
  echo "demo: ${#failures[@]} step(s) failed:"
  printf '    %s\n' "${failures[@]}"
  exit 1
fi
echo "demo: installed and removed; every step succeeded"
