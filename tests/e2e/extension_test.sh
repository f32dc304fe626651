#!/usr/bin/env bash
# The package's extension library (tests/external/test_extension.c): it
# records every event it receives and answers as VEL_EXT_ACTIONS tells it.
# An installation and a removal with the standard sequences deliver the
# events in their order, with the user value kept between them; a variable
# the library sets is what the registry value gets; its trace line is in the
# log. Its refusals at the folder check (event 11) and before the removal
# (event 28) stop those runs with exit code 18 and change nothing; answers
# that are no refusal change nothing either. A library that crashes inside an
# event gets no more events and the run goes on; one that cannot load or is
# too old is left out. call_library: an export with two arguments whose
# result the package uses; a missing export and a crashing function fail the
# run, which is rolled back. The builder refuses a file that is no library,
# a library without VexHandlerW, and a library call without a library.
source "$(dirname "$0")/e2e.sh"
source "$(dirname "$0")/install_helpers.sh"
e2e_begin "$@"

record=$E2E_DIR/events.txt
export VEL_EXT_RECORD
VEL_EXT_RECORD=$(e2e_winpath "$record")
export VEL_EXT_ACTIONS=
# The newest log of any name: two runs within one second cannot both take
# the final name, and the second keeps its temporary "Setup*.log".
E2E_LOG_GLOB='*.log'
code='{7E1A2B3C-4D5E-4F60-8A71-92B3C4D5E6F7}'
# The cleanup helper deletes itself at the next start.
e2e_allow 'reg:HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\Session Manager\"PendingFileRenameOperations"' \
  'file:C:\users\*\Temp\E2EExtension-*.log' 'file:C:\users\*\Temp\Setup*.log'
app='C:\Program Files\E2E Extension'
key='reg:HKEY_LOCAL_MACHINE\Software\E2E Extension'

# project LIBRARY MORE [MAIN]: the package with that library file (copied
# beside the project; none when empty), MORE as TOML and MAIN as its main
# sequence.
project() {
  local main=
  [ -n "${3:-}" ] && main="main_sequence = \"$3\""
  [ -n "$1" ] && printf 'extension_library = "%s"\n' "$1"
  cat <<TOML

[product]
name = "E2E Extension"
version = "1.0"
publisher = "Example"
product_code = "$code"
default_folder = "<ProgramFiles64Folder>\\\\E2E Extension"
languages = [1033]
log_name = "E2EExtension"
$main

[[variables]]
name = "RegData"
value = "from the package"

[[variables]]
name = "ExtArgCount"
value = "none"

[[components]]
name = "Main"
folder = "<INSTALLDIR>"
default_state = "fixed"
[[components.files]]
source = "payload/*"

[[registry]]
root = "HKLM"
key = "Software\\\\E2E Extension"
name = "Data"
data = "<RegData>"
component = "Main"

[[registry]]
root = "HKLM"
key = "Software\\\\E2E Extension"
name = "Arguments"
data = "<ExtArgCount>"
component = "Main"
$2
TOML
}
package() { # FOLDER LIBRARY-FILE MORE [MAIN]
  e2e_payload "$E2E_DIR/$1" 'app.dat=the product'
  cp "$E2E_BUILD/tests/$2" "$E2E_DIR/$1/"
  project "$2" "$3" "${4:-}" | e2e_build "$E2E_DIR/$1"
}
events() { sed 's/ param 0.* user / /; s/ argument 0//' "$record" | tr '\n' ' ' | sed 's/ $//'; }
# The event numbers alone.
numbers() { grep -a '^event' "$record" | awk '{print $2}' | tr '\n' ' ' | sed 's/ $//'; }
run() { # ACTIONS PROGRAM ARGS...
  VEL_EXT_ACTIONS=$1
  shift
  rm -f "$record"
  e2e_run "$@"
}

package std test_extension.dll ''
e2e_snapshot before

# An installation: the events in their order, the variable the library set
# at event 7 in the registry, its trace line in the log.
run '7:set=RegData=set by the library;7:trace=hello;7:user=700' "$E2E_DIR/std/out/Setup.exe" /q2
check "install: exit code 0 (not $E2E_EXIT)" test "$E2E_EXIT" -eq 0
check "install: the events in their order ($(numbers))" \
  test "$(numbers)" = '0 1 10 11 7 26 27 24 25 22 23 20 21 12 13 14 15 16 17 18 19 8 2'
check "install: mode 1 and the user value counted up from 0" \
  grep -q '^event 0 param 0 mode 1 user 0 ' "$record"
check "install: the user value the library left at event 7 came back at the next" \
  grep -q '^event 26 param 0 mode 1 user 700 ' "$record"
check "install: the library's trace line is in the log" e2e_log_has '^00072040\|[^|]*\|[^|]*\|library says hello$'
check "install: the library was loaded and unloaded" e2e_log_has '^0007201C\|.*\\_Setupx\.dll$'
e2e_snapshot installed
check "install: the variable the library set was used" \
  test "$(e2e_value installed "$key"'\"Data"')" = 'set by the library'

# The library refuses the removal: nothing changes.
entry='reg:HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\'"$code"
uninstall=$(e2e_value installed "$entry"'\"QuietUninstallString"')
run '28:answer=2' "$uninstall"
e2e_run_command_line "$uninstall"
check "refused removal: exit code 18 (not $E2E_EXIT)" test "$E2E_EXIT" -eq 18
check "refused removal: traced" e2e_log_has '^0007A011\|'
e2e_snapshot refused
e2e_allow 'file:C:\users\*\Temp\E2EExtension-*.log'
check "refused removal: the product is still installed, unchanged" e2e_compare installed refused

# The removal: the events in their order.
rm -f "$record"
VEL_EXT_ACTIONS=
e2e_run_command_line "$uninstall"
check "remove: exit code 0 (not $E2E_EXIT)" test "$E2E_EXIT" -eq 0
check "remove: the events in their order ($(numbers))" \
  test "$(numbers)" = '0 1 28 7 26 27 24 25 22 23 20 21 8 2'
check "remove: mode 2" grep -q '^event 28 param 0 mode 2 ' "$record"
check "remove: the cleanup helper ends" e2e_wait_gone VelDel.exe
check "remove: the cached package (with its library) is deleted" e2e_wait_cache_gone "$code"
e2e_snapshot removed
e2e_allow 'file:C:\users\*\Temp\VelDel.exe'
check "remove: the machine is as before" e2e_compare before removed

# The folder check refused: exit code 18, nothing installed. Answers that are
# no refusal (a false return with 2, another number) install.
run '11:answer=2' "$E2E_DIR/std/out/Setup.exe" /q2
check "refused folders: exit code 18 (not $E2E_EXIT)" test "$E2E_EXIT" -eq 18
check "refused folders: traced" e2e_log_has '^0007A04F\|'
check "refused folders: no event of the installation ($(numbers))" test "$(numbers)" = '0 1 10 11 9 2'
e2e_snapshot refused_folders
check "refused folders: nothing installed" e2e_compare before refused_folders
run '11:false=2;10:answer=99999;12:answer=123456789' "$E2E_DIR/std/out/Setup.exe" /q2
check "no refusal: exit code 0 (not $E2E_EXIT)" test "$E2E_EXIT" -eq 0
check "no refusal: the product's file is there" test -f "$WINEPREFIX/drive_c/Program Files/E2E Extension/app.dat"
e2e_run_command_line "$uninstall"
check "no refusal: removed again (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
e2e_wait_gone VelDel.exe
e2e_wait_cache_gone "$code"

# A crash inside event 12: no further event but 2, the installation goes on.
run '12:crash' "$E2E_DIR/std/out/Setup.exe" /q2
check "crash: the installation goes on (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
check "crash: the answer -4 is traced" e2e_log_has '^0007C015\|[^|]*\|[^|]*\|12\|-4$'
check "crash: only event 2 after it ($(numbers))" \
  test "$(numbers)" = '0 1 10 11 7 26 27 24 25 22 23 20 21 12 2'
e2e_run_command_line "$uninstall"
check "crash: removed again (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
e2e_wait_gone VelDel.exe
e2e_wait_cache_gone "$code"

# A library that cannot load, and one too old: the run goes on without it.
VEL_EXT_DLLMAIN=fail run '' "$E2E_DIR/std/out/Setup.exe" /q2
check "not loaded: the installation goes on (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
check "not loaded: traced with the error" e2e_log_has '^0007C012\|.*\\_Setupx\.dll\|1114$'
check "not loaded: no event" test ! -s "$record"
e2e_run_command_line "$uninstall"
e2e_wait_gone VelDel.exe
e2e_wait_cache_gone "$code"
run '0:answer=2999' "$E2E_DIR/std/out/Setup.exe" /q2
check "too old: the installation goes on (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
check "too old: traced" e2e_log_has '^0007C013\|.*\|2999$'
check "too old: events 0 and 2 only ($(numbers))" test "$(numbers)" = '0 2'
e2e_run_command_line "$uninstall"
e2e_wait_gone VelDel.exe
e2e_wait_cache_gone "$code"

# call_library: two arguments, the result in a variable the registry uses.
calls() { # FUNCTION ARGUMENT
  printf '[[sequences]]\nname = "Main"\nactions = [\n'
  printf '  { type = "check_access" }, { type = "redirect_folders" },\n'
  printf '  { type = "transfer", sequence = "Removal", condition = "VlsRunMode = 2" }, { type = "init_options" },\n'
  printf '  { type = "plan_components" }, { type = "prepare" }, { type = "resolve_paths" },\n'
  printf '  { type = "create_folders" }, { type = "install_files" },\n'
  printf '  { type = "call_library", name = "Call", function = "%s", argument = %s },\n' "$1" "$2"
  printf '  { type = "install_registry" }, { type = "register_product" }, { type = "complete" },\n]\n'
  printf '[[sequences]]\nname = "Removal"\nactions = [\n'
  printf '  { type = "plan_components" }, { type = "prepare" }, { type = "resolve_paths" },\n'
  printf '  { type = "remove_registry" }, { type = "remove_files" }, { type = "remove_folders" },\n'
  printf '  { type = "register_product" }, { type = "complete" },\n]\n'
}
package calls test_extension.dll "$(calls RecordArgs "'\"first word\" second'")" Main
run '' "$E2E_DIR/calls/out/Setup.exe" /q2
check "call: exit code 0 (not $E2E_EXIT)" test "$E2E_EXIT" -eq 0
check "call: the function got both arguments" grep -q '^call RecordArgs 2 list \[first word\] \[second\]$' "$record"
check "call: traced with its result" e2e_log_has '^0007205F\|[^|]*\|[^|]*\|RecordArgsW\|"first word" second\|0$'
e2e_snapshot called
check "call: its result was used" test "$(e2e_value called "$key"'\"Arguments"')" = 2
e2e_run_command_line "$(e2e_value called "$entry"'\"QuietUninstallString"')"
check "call: removed again (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
e2e_wait_gone VelDel.exe
e2e_wait_cache_gone "$code"
e2e_snapshot called_removed
check "call: the machine is as before" e2e_compare before called_removed

# A missing export and a crashing function fail the run: rolled back.
for failing in 'Nope:0x7C033:127' 'Crash:0x7A032:1064'; do
  function=${failing%%:*}
  package "fail$function" test_extension.dll "$(calls "$function" "'x'")" Main
  run '' "$E2E_DIR/fail$function/out/Setup.exe" /q2
  check "$function: the run fails (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 6
  trace=${failing#*:}
  trace=${trace%%:*}
  check "$function: traced" e2e_log_has "^000${trace#0x}\\|[^|]*\\|[^|]*\\|${function}W\\|"
  check "$function: the run failed with event 9 ($(numbers))" test "$(numbers | awk '{print $(NF-1)}')" = 9
  e2e_snapshot "failed$function"
  check "$function: nothing is left" e2e_compare before "failed$function"
done

# The worked example of docs/extension-library.md: a wrong licence key is
# refused before anything is installed, the right one installs with the
# identifier its library function made.
mkdir -p "$E2E_DIR/example"
E2E_RUNS=$((${E2E_RUNS:-0} + 1))
(unset WINEPREFIX DISPLAY; VEL_BUILD_DIR=$E2E_BUILD "$E2E_REPO/tools/velbuild" \
  "$E2E_REPO/examples/extension/project.toml" -o "$E2E_DIR/example/Setup.exe") >"$E2E_DIR/run$E2E_RUNS.out" 2>&1
E2E_LOG_GLOB='ExampleLicensed-*.log'
VEL_EXT_RECORD=
e2e_run "$E2E_DIR/example/Setup.exe" /q2 LicenseKey=ABCD-EFGH-IJKL
check "example: a wrong key is refused (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 18
check "example: the library says so in the log" e2e_log_has '^00072040\|.*licence check: the key \(14 characters\) is refused$'
check "example: the key stays out of the log" e2e_not e2e_log_has 'ABCD-EFGH-IJKL'
e2e_run "$E2E_DIR/example/Setup.exe" /q2 LicenseKey=ACME-2026-000E
check "example: the right key installs (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
e2e_snapshot example
check "example: the identifier the library made" test "$(e2e_value example \
  'reg:HKEY_LOCAL_MACHINE\Software\Example Software\Example Licensed Product\"CustomerId"')" = 'Example Licensed Product-JS'

# What the builder refuses.
refused() { # NAME LIBRARY-FILE MORE MESSAGE
  mkdir -p "$E2E_DIR/$1/payload"
  echo product >"$E2E_DIR/$1/payload/app.dat"
  project "$2" "$3" >"$E2E_DIR/$1/project.toml"
  E2E_RUNS=$((${E2E_RUNS:-0} + 1))
  local out=$E2E_DIR/run$E2E_RUNS.out
  if (unset WINEPREFIX DISPLAY; VEL_BUILD_DIR=$E2E_BUILD "$E2E_REPO/tools/velbuild" "$E2E_DIR/$1/project.toml" \
    -o "$E2E_DIR/$1/out/Setup.exe") >"$out" 2>&1; then
    echo "  the builder accepted $1"
    return 1
  fi
  grep -q -- "$4" "$out" || { cat "$out"; return 1; }
}
echo 'not a library' >"$E2E_DIR/text.dll"
mkdir -p "$E2E_DIR/notdll" "$E2E_DIR/nohandler"
cp "$E2E_DIR/text.dll" "$E2E_DIR/notdll/"
cp "$E2E_BUILD/tests/test_extension_nohandler.dll" "$E2E_DIR/nohandler/"
check "builder: a file that is no library is refused" refused notdll text.dll '' 'is not a Windows program file'
check "builder: a library without VexHandlerW is refused" \
  refused nohandler test_extension_nohandler.dll '' 'does not export VexHandlerW'
check "builder: a library call without a library is refused" \
  refused nolibrary '' "$(calls RecordArgs "'x'")" 'calls the extension library, but the project names none'
e2e_end
