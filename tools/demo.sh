#!/usr/bin/env bash
# Builds the demo product's package with the package builder, walks its
# wizard under Xvfb as a person would (the language, Next on every page, the
# licence agreement ticked, Install, Finish; a screenshot of every page in
# BUILD/demo/wizard/), removes that installation silently, installs it
# silently under Wine, lists what was installed (the product's files, its
# shortcut, the uninstall entry) and removes it again with the command that
# its uninstall entry names ("QuietUninstallString"). For each run it prints
# the exit code and the sequences and actions of the run's trace log.
# Exits with 1 when a step fails: a page that does not come, a run's exit
# code other than 0, or files, shortcuts or the uninstall entry left after
# the removal.
#   bash tools/demo.sh            (VEL_BUILD_DIR chooses the build folder,
#                                  VEL_DEMO_PREFIX a Wine prefix other than the build's)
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
  cmake --build "$build" --target Setup VelBuild demo_payload e2e_ui_drive desktop_keeper >/dev/null
fi
rm -f "$build.demo-build.log"
export VEL_WINEPREFIX=${VEL_DEMO_PREFIX:-$build_abs/wineprefix}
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

# The wizard, walked as a person would. The driver (tests/e2e/ui_drive.cpp)
# finds each page by the controls only it holds, reads it, photographs it and
# presses its buttons; a page that does not come within a minute ends the
# walk, and the setup, with a failure.
shots=$build_abs/demo/wizard
rm -rf "$shots"
mkdir -p "$shots"
e2e_winpath() { local p=$1; printf 'Z:%s' "${p//\//\\}"; }
E2E_WINE=$runner
E2E_BUILD=$build_abs
E2E_DIR=$shots
source tests/e2e/ui_helpers.sh
walk_step() {
  local what=$1
  shift
  if "$@" >/dev/null; then echo "    $what"; return 0; fi
  fail "wizard: $what"
  return 1
}
walk_page() {
  local number=$1 page=$2
  walk_step "the $page page is shown" ui_wait_page "$page" || return 1
  ui_shot "$number-$page" "" "$(ui_page "$page")" || echo "    (no screenshot of the $page page)"
}
walk() {
  walk_step "the language selection is shown" ui wait "" "$UI_LANGUAGE" 60000 || return 1
  ui_shot 01-language "" "$UI_LANGUAGE" || true
  walk_step "OK takes the preselected language" ui click "" "$UI_LANGUAGE" 1 || return 1
  walk_page 02 welcome || return 1
  walk_step "Next on the welcome page" ui_on welcome click "$UI_NEXT" || return 1
  walk_page 03 readme || return 1
  walk_step "Next on the important information" ui_on readme click "$UI_NEXT" || return 1
  walk_page 04 licence || return 1
  walk_step "Next waits for the agreement" ui_on licence until "$UI_NEXT" disabled 0 || return 1
  walk_step "the agreement is ticked" ui_on licence tick "$UI_AGREE" || return 1
  walk_step "which enables Next" ui_on licence until "$UI_NEXT" enabled 10000 || return 1
  ui_shot 05-licence-agreed "" "$(ui_page licence)" || true
  walk_step "Next on the licence page" ui_on licence click "$UI_NEXT" || return 1
  walk_page 06 options || return 1
  walk_step "Install on the options page" ui_on options click "$UI_NEXT" || return 1
  # The progress page may be gone before a photograph of it is taken.
  if ui wait "" "$(ui_page progress)" 5000 >/dev/null; then ui_shot 07-progress "" "$(ui_page progress)" || true; fi
  walk_page 08 completed || return 1
  walk_step "Finish on the completed page" ui_on completed click "$UI_FINISH" || return 1
}
echo "=== the wizard of $package (screenshots in $shots)"
"$runner" "$package" </dev/null >"$shots/setup.out" 2>&1 &
setup_pid=$!
walked=0
walk && walked=1
code=0
if [ "$walked" = 1 ]; then
  wait "$setup_pid" || code=$?
else
  kill "$setup_pid" 2>/dev/null || true
  wait "$setup_pid" 2>/dev/null || true
  WINEPREFIX=$VEL_WINEPREFIX /usr/lib/wine/wineserver64 -k 2>/dev/null || true
fi
if [ "$walked" = 1 ]; then
  echo "exit code: $code"
  if [ "$code" != 0 ]; then fail "the wizard's run ended with exit code $code"; fi
  if [ ! -f "$product_folder/bin/DemoTool.exe" ]; then fail "the wizard installed no $product_folder/bin/DemoTool.exe"; fi
  ls "$shots"/*.png 2>/dev/null | sed -e 's/^/    screenshot /'
  echo
  # Then away again, so that the silent installation below is a first one.
  run /q2 /remove
  sleep 2
fi
echo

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
