# e2e.sh: sourced by every end-to-end test script (tests/e2e/*_test.sh).
#
# Each test gets a fresh Wine prefix of its own: a template prefix is made
# once per build folder (under a lock, so that tests started in parallel wait
# for the first) and copied into the test's folder, build/tests/e2e/NAME/.
# The test's programs run with WINEPREFIX set to that copy, on the display
# CTest provides (tools/test.sh runs ctest under xvfb-run; without a display
# the script restarts itself under xvfb-run), and the copy's wineserver is
# shut down when the script ends.
#
# A snapshot records the file tree of drive_c (path, size, attributes and
# SHA-256 of every file, e2e_snapshot.exe) and the registry (reg export of
# HKLM and HKCU, flattened and sorted), both without the entries of
# volatile.txt, which Wine itself changes between runs. e2e_compare diffs two
# snapshots: every difference must match a pattern the test allowed.
#
#   source "$(dirname "$0")/e2e.sh"
#   e2e_begin "$@"                      # BUILD_DIR from CTest
#   e2e_build "$E2E_DIR/pkg" <<'TOML'   # project.toml on stdin -> $E2E_DIR/pkg/out/Setup.exe
#   ...
#   TOML
#   e2e_snapshot before
#   e2e_run "$E2E_DIR/pkg/out/Setup.exe" /q2
#   check "exit code 0" test "$E2E_EXIT" -eq 0
#   e2e_snapshot after
#   e2e_allow 'file:C:\users\*\Temp\MyLog-*.log'
#   check "nothing else changed" e2e_compare before after
#   e2e_end
#
# Patterns: "*" matches any run of characters (backslashes too), "?" one,
# ASCII case is ignored. Entries: "file:C:\path\" (a folder),
# "file:C:\path\name" (a file), "reg:HKEY_...\key\" (a key),
# "reg:HKEY_...\key\"Name"" and "reg:HKEY_...\key\@" (values).
#
# E2E_KEEP=1 keeps the test's prefix after the end (it is removed otherwise;
# the snapshots and reports stay in the test's folder either way).

set -u

E2E_SOURCE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
E2E_REPO=$(cd "$E2E_SOURCE/../.." && pwd)
E2E_WINE=/usr/lib/wine/wine64
E2E_WINESERVER=/usr/lib/wine/wineserver64
E2E_PASSED=0
E2E_FAILED=0
E2E_EXIT=
E2E_OUTPUT=

# The Windows form of a Linux path (Wine shows the root as drive Z:).
e2e_winpath() { local p=$1; printf 'Z:%s' "${p//\//\\}"; }

# check NAME COMMAND...: counts the command's outcome, names a failure.
check() {
  local name=$1
  shift
  if "$@"; then
    E2E_PASSED=$((E2E_PASSED + 1))
  else
    E2E_FAILED=$((E2E_FAILED + 1))
    echo "FAILED: $name"
  fi
}

# e2e_not COMMAND...: true when the command fails (for check).
e2e_not() { ! "$@"; }

# Runs a Windows program in the test's prefix; its output goes to the file
# named by the first argument.
e2e_wine_to() {
  local out=$1
  shift
  "$E2E_WINE" "$@" </dev/null >"$out" 2>&1
}

# The template prefix of this build folder, made once: initialised, given a
# virtual desktop, the user folders that Wine links to the Linux home made
# folders of the prefix (a test's shortcuts stay in its own prefix), and the
# hashes of its files cached for the copies. Its marker names this recipe's
# version and Wine's: a template of another is made again. Copies are taken
# under the same lock, shared.
E2E_TEMPLATE_RECIPE=1
e2e_template() {
  E2E_TEMPLATE=$E2E_BUILD/e2e-template
  local stamp
  stamp="recipe $E2E_TEMPLATE_RECIPE, $("$E2E_WINE" --version 2>/dev/null)"
  mkdir -p "$E2E_BUILD"
  {
    flock 9
    if [ "$(cat "$E2E_TEMPLATE/.vel-ready" 2>/dev/null)" != "$stamp" ]; then
      rm -rf -- "$E2E_TEMPLATE"
      mkdir -p "$E2E_TEMPLATE"
      (
        export WINEPREFIX=$E2E_TEMPLATE/prefix
        "$E2E_WINE" wineboot -i </dev/null >/dev/null 2>&1 9>&-
        "$E2E_WINE" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f </dev/null >/dev/null 2>&1 9>&-
        "$E2E_WINE" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 800x600 /f </dev/null >/dev/null 2>&1 9>&-
        "$E2E_WINESERVER" -w 9>&-
        find "$WINEPREFIX/drive_c/users" -type l | while read -r link; do
          rm -f -- "$link" && mkdir -p -- "$link"
        done
        : >"$E2E_TEMPLATE/empty.txt"
        "$E2E_WINE" "$E2E_TOOL" files 'C:\' "$(e2e_winpath "$E2E_TEMPLATE/files.txt")" \
          "$(e2e_winpath "$E2E_TEMPLATE/hash.cache")" "$(e2e_winpath "$E2E_TEMPLATE/empty.txt")" \
          </dev/null >/dev/null 2>&1 9>&-
        "$E2E_WINESERVER" -w 9>&-
      )
      if [ ! -s "$E2E_TEMPLATE/hash.cache" ]; then
        echo "e2e: the template prefix in $E2E_TEMPLATE could not be made" >&2
        exit 1
      fi
      printf '%s' "$stamp" >"$E2E_TEMPLATE/.vel-ready"
    fi
  } 9>"$E2E_BUILD/e2e-template.lock"
}

# e2e_begin BUILD_DIR: the test's folder and fresh prefix, its server and
# desktop, and the shut-down at the end of the script.
e2e_begin() {
  if [ -z "${DISPLAY:-}" ] && [ -z "${E2E_XVFB:-}" ]; then
    E2E_XVFB=1 exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@"
  fi
  E2E_BUILD=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
  E2E_NAME=$(basename "$0" .sh)
  E2E_NAME=${E2E_NAME%_test}
  E2E_DIR=$E2E_BUILD/tests/e2e/$E2E_NAME
  E2E_TOOL=$E2E_BUILD/tests/e2e_snapshot.exe
  if [ ! -f "$E2E_TOOL" ] || [ ! -f "$E2E_BUILD/bin/Setup.exe" ] || [ ! -f "$E2E_BUILD/tests/desktop_keeper.exe" ]; then
    echo "e2e: $E2E_TOOL, $E2E_BUILD/bin/Setup.exe or desktop_keeper.exe is not built" >&2
    exit 1
  fi
  # What a previous run of this test left (its server too, should it still run).
  if [ -d "$E2E_DIR/prefix" ]; then WINEPREFIX=$E2E_DIR/prefix "$E2E_WINESERVER" -k 2>/dev/null; fi
  rm -rf -- "$E2E_DIR"
  mkdir -p "$E2E_DIR/snapshots"
  # Before the template is made: its wineboot would otherwise offer to
  # download Wine's .NET and HTML engines.
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
  e2e_template
  {
    flock -s 9
    # Wine's own programs and libraries (most of the prefix's size, and
    # never written by a test) are hard links into the template: a dozen
    # tests at once would otherwise need gigabytes of disk.
    local system=drive_c/windows/system32
    mkdir -p "$E2E_DIR/prefix/${system%/*}"
    cp -al "$E2E_TEMPLATE/prefix/$system" "$E2E_DIR/prefix/$system"
    tar -C "$E2E_TEMPLATE/prefix" --exclude="./$system" -cf - . | tar -C "$E2E_DIR/prefix" -xpf -
  } 9>"$E2E_BUILD/e2e-template.lock"
  export WINEPREFIX=$E2E_DIR/prefix
  trap e2e_shutdown EXIT
  trap 'exit 143' TERM INT  # a timeout of CTest ends the script through its EXIT trap too
  e2e_start_server
  E2E_TEMP=$(ls -d "$WINEPREFIX"/drive_c/users/*/Temp | grep -v /Public/ | head -n 1)
  # The first listing takes the template's hashes for the files the copy left as they were.
  e2e_wine_to "$E2E_DIR/snapshots/start.out" "$E2E_TOOL" files 'C:\' "$(e2e_winpath "$E2E_DIR/snapshots/start.files")" \
    "$(e2e_winpath "$E2E_DIR/hash.cache")" "$(e2e_winpath "$E2E_SOURCE/volatile.txt")" \
    "$(e2e_winpath "$E2E_TEMPLATE/hash.cache")" || { cat "$E2E_DIR/snapshots/start.out" >&2; exit 1; }
  : >"$E2E_DIR/allowed.txt"
}

# e2e_start_server: the test prefix's persistent server, and Wine's helper
# processes started with their output discarded (they would keep a caller's
# pipe open); the first program of a session also runs wineboot's start-up
# work. The keeper stays on the desktop, which Wine would otherwise close
# between two programs (see tests/support/desktop_keeper.cpp); the server's
# end ends it. e2e_shutdown_server ends the server and waits for it (the
# prefix's files are then at rest).
e2e_start_server() {
  "$E2E_WINESERVER" -p </dev/null >/dev/null 2>&1
  "$E2E_WINE" cmd.exe /c exit 0 </dev/null >/dev/null 2>&1
  "$E2E_WINE" "$E2E_BUILD/tests/desktop_keeper.exe" </dev/null >/dev/null 2>&1 &
  timeout 60 "$E2E_WINE" rundll32.exe user32.dll,GetDesktopWindow </dev/null >/dev/null 2>&1
}
e2e_shutdown_server() {
  WINEPREFIX=$E2E_DIR/prefix "$E2E_WINESERVER" -k 2>/dev/null
  WINEPREFIX=$E2E_DIR/prefix "$E2E_WINESERVER" -w 2>/dev/null
}

e2e_shutdown() {
  local status=$? path
  for path in "${E2E_UNWRITABLE[@]}"; do chattr -i -- "$path" 2>/dev/null; done
  WINEPREFIX=$E2E_DIR/prefix "$E2E_WINESERVER" -k 2>/dev/null
  WINEPREFIX=$E2E_DIR/prefix "$E2E_WINESERVER" -w 2>/dev/null
  if [ "${E2E_KEEP:-0}" != 1 ]; then rm -rf -- "$E2E_DIR/prefix"; fi
  exit $status
}

# e2e_end: the summary line; the script's exit code says whether all checks passed.
e2e_end() {
  echo "$E2E_NAME: $E2E_PASSED passed, $E2E_FAILED failed"
  [ "$E2E_FAILED" -eq 0 ] && [ "$E2E_PASSED" -gt 0 ]
  exit $?
}

# e2e_build FOLDER: builds FOLDER/project.toml (read from standard input when
# it is not there yet; more arguments go to tools/velbuild) into FOLDER/out/Setup.exe with the build's package
# builder (which runs in the build's shared prefix, not the test's; without
# the test's display, so that it never starts the shared prefix's desktop on
# a display that ends with the test).
e2e_build() {
  local folder=$1
  shift
  mkdir -p "$folder"
  [ -f "$folder/project.toml" ] || cat >"$folder/project.toml"
  if ! (unset WINEPREFIX DISPLAY; VEL_BUILD_DIR=$E2E_BUILD "$E2E_REPO/tools/velbuild" -q "$folder/project.toml" \
        -o "$folder/out/Setup.exe" "$@") >"$folder/build.log" 2>&1; then
    echo "e2e: $folder/project.toml does not build:" >&2
    cat "$folder/build.log" >&2
    exit 1
  fi
}

# e2e_run PROGRAM ARGUMENTS...: runs a Windows program (a Linux path is
# handed over as a Z: path) in the test's prefix and waits for it; the exit
# code goes to E2E_EXIT, standard output and error to the file E2E_OUTPUT.
e2e_run() {
  local program=$1
  shift
  case $program in /*) program=$(e2e_winpath "$program") ;; esac
  E2E_RUNS=$((${E2E_RUNS:-0} + 1))
  E2E_OUTPUT=$E2E_DIR/run$E2E_RUNS.out
  E2E_EXIT=0
  timeout 120 "$E2E_WINE" "$program" "$@" </dev/null >"$E2E_OUTPUT" 2>&1 || E2E_EXIT=$?
}

# e2e_run_command_line LINE: runs a command line as a registry value holds
# it ("C:\path\Setup.exe" /remove /q): the program, quoted or not, then the
# arguments split at blanks.
e2e_run_command_line() {
  local line=$1 program rest
  if [ "${line:0:1}" = '"' ]; then
    program=${line:1}
    rest=${program#*\"}
    program=${program%%\"*}
  else
    program=${line%% *}
    rest=${line#"$program"}
  fi
  local -a arguments
  read -r -a arguments <<<"$rest"
  e2e_run "$program" "${arguments[@]}"
}

# e2e_wait_gone NAME [SECONDS]: waits (default 60 s) until no process of the
# test's prefix has NAME in its command line (a helper that outlives the
# program that started it); false when one is still running.
e2e_wait_gone() {
  local name=$1 limit=${2:-60} pid running tries
  for ((tries = 0; tries < limit * 10; tries++)); do
    running=
    for pid in $(pgrep -f -- "$name"); do
      if { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX"; then
        running=$pid
        break
      fi
    done
    [ -z "$running" ] && return 0
    sleep 0.1
  done
  echo "  $name (process $running) still runs after $limit s"
  return 1
}

# e2e_wait_cache_gone CODE: waits up to 60 s until the cached package of
# product CODE is deleted (the cleanup helper deletes it after the removal
# has ended, which on a loaded machine takes a while).
e2e_wait_cache_gone() {
  local cache=$WINEPREFIX/drive_c/windows/Installer/$1 tries
  for ((tries = 0; tries < 600; tries++)); do [ -e "$cache" ] || return 0; sleep 0.1; done
  return 1
}

# e2e_unwritable PATH: makes a file or folder of the prefix unwritable even
# for the root user that may run the tests (the immutable attribute; undone
# by e2e_writable or at the end); false when the file system or the user's
# capabilities do not allow it.
E2E_UNWRITABLE=()
e2e_unwritable() {
  chattr +i -- "$1" 2>/dev/null || return 1
  E2E_UNWRITABLE+=("$1")
}
e2e_writable() { chattr -i -- "$1"; }

# e2e_restart: what a restart of the machine does to the prefix: wineboot's
# restart work (PendingFileRenameOperations carried out, RunOnce commands
# run) in the running session.
e2e_restart() {
  E2E_RUNS=$((${E2E_RUNS:-0} + 1))
  timeout 120 "$E2E_WINE" wineboot -r </dev/null >"$E2E_DIR/run$E2E_RUNS.out" 2>&1
}

# The newest file in the user's temporary folder whose name matches the pattern.
e2e_temp_file() { ls -t "$E2E_TEMP"/$1 2>/dev/null | head -n 1; }

# e2e_value SNAPSHOT ENTRY: the data of a registry value in a snapshot, a
# string (REG_SZ, and REG_EXPAND_SZ exported as hex(2)) as its text; false
# when the snapshot has no such entry.
e2e_value() {
  local data
  # The entry through the environment: awk -v would take its backslashes as escapes.
  data=$(E2E_ENTRY=$2 awk -F '\t' '$1 == ENVIRON["E2E_ENTRY"] { sub(/^[^\t]*\t/, ""); print; found = 1; exit }
                                   END { exit !found }' "$E2E_DIR/snapshots/$1.registry") || return 1
  case $data in
    \"*\")
      data=${data:1:${#data}-2}
      printf '%s' "$data" | sed 's/\\\(.\)/\1/g' ;;
    hex\(2\):*)
      data=${data#hex(2):}
      printf "$(printf '%s' "$data" | sed 's/\([0-9a-f][0-9a-f]\),\{0,1\}/\\x\1/g')" |
        iconv -f UTF-16LE -t UTF-8 | tr -d '\0' ;;
    *) printf '%s' "$data" ;;
  esac
}

# e2e_snapshot NAME: the machine's state as snapshots/NAME.files and
# NAME.registry. The export of HKLM takes seconds: the files are listed meanwhile.
e2e_snapshot() {
  local name=$1 dir=$E2E_DIR/snapshots
  local hklm=$dir/$name.hklm.reg hkcu=$dir/$name.hkcu.reg
  e2e_wine_to "$dir/$name.hklm.out" reg export HKLM "$(e2e_winpath "$hklm")" /y &
  local exporting=$! listed=0
  e2e_wine_to "$dir/$name.hkcu.out" reg export HKCU "$(e2e_winpath "$hkcu")" /y
  e2e_wine_to "$dir/$name.files.out" "$E2E_TOOL" files 'C:\' "$(e2e_winpath "$dir/$name.files")" \
    "$(e2e_winpath "$E2E_DIR/hash.cache")" "$(e2e_winpath "$E2E_SOURCE/volatile.txt")" || listed=$?
  wait $exporting
  if [ "$listed" -ne 0 ] || [ ! -s "$hklm" ] || [ ! -s "$hkcu" ] ||
     ! e2e_wine_to "$dir/$name.registry.out" "$E2E_TOOL" registry "$(e2e_winpath "$dir/$name.registry")" \
       "$(e2e_winpath "$E2E_SOURCE/volatile.txt")" "$(e2e_winpath "$hklm")" "$(e2e_winpath "$hkcu")"; then
    echo "e2e: snapshot $name failed:" >&2
    cat "$dir/$name".*.out >&2
    exit 1
  fi
  rm -f -- "$hklm" "$hkcu" "$dir/$name".*.out
}

# e2e_allow PATTERN...: entries that may differ in the comparisons that
# follow; e2e_allow_none forgets them all.
e2e_allow() { printf '%s\n' "$@" >>"$E2E_DIR/allowed.txt"; }
e2e_allow_none() { : >"$E2E_DIR/allowed.txt"; }

# e2e_compare BEFORE AFTER: true when every difference between the two
# snapshots is allowed. The report, snapshots/BEFORE-AFTER.diff, lists every
# difference ("allowed" or "unexpected", the kind, the entry, the details);
# the unexpected ones are also printed.
e2e_compare() {
  local before=$1 after=$2 dir=$E2E_DIR/snapshots status=0 kind
  local report=$dir/$before-$after.diff
  : >"$report"
  for kind in files registry; do
    local code=0
    e2e_wine_to "$dir/$before-$after.out" "$E2E_TOOL" diff "$(e2e_winpath "$dir/$before.$kind")" \
      "$(e2e_winpath "$dir/$after.$kind")" "$(e2e_winpath "$E2E_DIR/allowed.txt")" \
      "$(e2e_winpath "$dir/$before-$after.$kind.diff")" || code=$?
    if [ "$code" -ge 2 ]; then
      echo "e2e: comparing $before with $after failed:" >&2
      cat "$dir/$before-$after.out" >&2
      return 2
    fi
    [ "$code" -eq 0 ] || status=1
    cat "$dir/$before-$after.$kind.diff" >>"$report"
    rm -f -- "$dir/$before-$after.$kind.diff"
  done
  if [ "$status" -ne 0 ]; then
    echo "  $before -> $after: unexpected differences ($report):"
    grep -a '^unexpected' "$report" | head -n 40 | sed 's/^/    /'
  fi
  return $status
}

# e2e_differs BEFORE AFTER KIND PATTERN: true when the comparison of the two
# snapshots has a difference of KIND (added, removed, changed) whose entry
# matches PATTERN (run e2e_compare first).
e2e_differs() {
  local report=$E2E_DIR/snapshots/$1-$2.diff kind=$3 given=$4 pattern=$4 status entry
  # Backslashes and brackets stand for themselves, as in the tool's patterns.
  pattern=${pattern//\\/\\\\}
  pattern=${pattern//[/\\[}
  pattern=${pattern//]/\\]}
  while IFS=$'\t' read -r status k entry _; do
    [ "$k" = "$kind" ] || continue
    if (shopt -s nocasematch; [[ $entry == $pattern ]]); then return 0; fi
  done <"$report"
  echo "  no '$kind' difference matching $given in $report"
  return 1
}
