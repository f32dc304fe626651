#!/usr/bin/env bash
# The same installed product (240 small files in six folders, one more held
# open without sharing) removed once without workers (VEL_THREADS=1) and
# once, from the same saved machine, with four: both removals leave the same
# machine (the held file handed to the next start, everything else gone),
# write the same trace lines with each file's lines together and in their
# order, and commit the set-aside copies in the reverse of the order they
# were set aside; after the next start nothing of the product is left.
source "$(dirname "$0")/e2e.sh"
source "$(dirname "$0")/install_helpers.sh"
e2e_begin "$@"

code='{5A3C71D2-94B0-4E1F-A6D8-3B2C90E4F157}'
pkg=$E2E_DIR/pkg
mkdir -p "$pkg/payload"
for ((i = 0; i < 240; i++)); do
  folder=$pkg/payload/dir$((i % 6))
  mkdir -p "$folder"
  printf 'file %d of the parallel removal\n' "$i" >"$folder/file$i.txt"
done
printf 'held during the removal\n' >"$pkg/payload/dir2/locked.dat"
e2e_build "$pkg" <<TOML
[product]
name = "E2E Parallel Removal"
version = "1.0"
publisher = "Example"
product_code = "$code"
default_folder = "<ProgramFiles64Folder>\\\\E2E Parallel Removal"
languages = [1033]
log_name = "E2EParRemoval"

[[components]]
name = "Main"
folder = "<INSTALLDIR>"
default_state = "fixed"
[[components.files]]
source = "payload/**"
TOML
app='C:\Program Files\E2E Parallel Removal'
E2E_LOG_GLOB='E2EParRemoval-*.log'

# The trace lines of a log without what differs from one run to the next by
# nature: each line's time stamp, and in the arguments the GUIDs and
# hexadecimal names a run makes up (session, working folder), free space and
# the process id.
trace_lines() {
  local hex='([^0-9A-F])[0-9A-F]{8}([^0-9A-F]|$)'
  tr -d '\r' <"$1" | sed -E "1s/^\xEF\xBB\xBF//
    s/^([0-9A-F]{8}\|VLS:[A-Z][0-9]{4}\|[0-9A-F]{4})-[0-9A-F]{16}/\1/
    s/^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:.]+ //
    s/\{[0-9A-F-]{36}\}/{GUID}/g
    s/$hex/\1HEX\2/g
    s/$hex/\1HEX\2/g
    s/\|[0-9]{6,}/|N/g
    s/^(00070020\|VLS:D0033\|0409\|32\|\|)[0-9]+$/\1PID/"
}

# The object store walks its records in an order seeded per process, so two
# runs meet the files in different orders whatever their threads: each log
# is compared with each run of per-record lines sorted (a file's removal
# from its 0x72018/0x72017 line up to the next file's, a set-aside copy's
# deletion up to its 0x7403D line, the planning lines 0x70007), the lines of
# one record kept together and in their order. A line of a file written
# into another's lines, or any other line out of place, still shows.
canonical_lines() {
  awk -F '|' '
    function keep(text) { buffer[++kept] = text }
    function end_file() { if (file != "") keep(file); file = "" }
    function flush(   i) {
      end_file()
      if (kept) { fflush(); for (i = 1; i <= kept; i++) print buffer[i] | "sort"; close("sort"); kept = 0 }
    }
    $1 == "00072018" || $1 == "00072017" { end_file(); file = $0; next }
    file != "" && ($1 ~ /^0007(403C|A03E|A00A|400B|A016|003B|4009|4040|402A)$/) { file = file " ## " $0; next }
    $1 ~ /^0007(400B|A016|A00A|003B)$/ { copy = copy $0 " ## "; next }
    $1 == "0007403D" { end_file(); keep(copy $0); copy = ""; next }
    $1 == "00070007" { end_file(); keep($0); next }
    { flush(); if (copy != "") { print copy; copy = "" } print }
    END { flush() }' "$1"
}

# The files set aside, in the order of the removal, and the copies deleted,
# in the order of the commit (which walks the removed files last to first).
set_aside_order() { awk -F '|' '$1 == "0007403C" { print $4 }' "$1"; }
commit_order() { awk -F '|' '$1 == "0007403D" { sub(/\._rb$/, "", $4); print $4 }' "$1" | tac; }

# The prefix as the installation left it, kept aside while its server is
# down (Wine's system folder, which no test writes, stays in place), and put
# back later: both removals start from the same machine and the same
# installed database.
keep_prefix() {
  e2e_shutdown_server
  tar -C "$WINEPREFIX" --exclude=./drive_c/windows/system32 -cf "$E2E_DIR/installed.tar" .
  e2e_start_server
}
restore_prefix() {
  e2e_shutdown_server
  find "$WINEPREFIX" -mindepth 1 -maxdepth 1 ! -name drive_c -exec rm -rf {} +
  find "$WINEPREFIX/drive_c" -mindepth 1 -maxdepth 1 ! -name windows -exec rm -rf {} +
  find "$WINEPREFIX/drive_c/windows" -mindepth 1 -maxdepth 1 ! -name system32 -exec rm -rf {} +
  tar -C "$WINEPREFIX" -xpf "$E2E_DIR/installed.tar"
  e2e_start_server
}

# The removal with the file held; THREADS for VEL_THREADS.
remove_held() {  # THREADS NAME
  check "the file is held open" e2e_hold "$app\\dir2\\locked.dat"
  VEL_THREADS=$1 e2e_run_command_line "$(e2e_entry_value installed "$code" QuietUninstallString)"
  check "the removal with VEL_THREADS=$1 asks for a restart (exit code $E2E_EXIT, 12 expected)" test "$E2E_EXIT" -eq 12
  check "the cleanup helper ends" e2e_wait_gone VelDel.exe
  local log
  log=$(e2e_temp_file "$E2E_LOG_GLOB")
  cp -- "$log" "$E2E_DIR/removal-$2.log"
  trace_lines "$log" >"$E2E_DIR/removal-$2.lines"
  canonical_lines "$E2E_DIR/removal-$2.lines" >"$E2E_DIR/removal-$2.canonical"
  e2e_pending_renames >"$E2E_DIR/pending-$2.txt"
  check "PendingFileRenameOperations deletes the held file" \
    grep -qxiF "\\??\\$app\\dir2\\locked.dat" "$E2E_DIR/pending-$2.txt"
  e2e_snapshot "removed-$2"
  check "the holder ends" e2e_release
}

e2e_snapshot before
e2e_run "$pkg/out/Setup.exe" /q2
check "the installation succeeds (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
e2e_snapshot installed
keep_prefix
remove_held 1 sequential
restore_prefix
remove_held 4 parallel
e2e_restart
e2e_snapshot restarted

e2e_allow 'file:C:\users\*\Temp\E2EParRemoval-*.log'
check "both removals leave the same machine" e2e_compare removed-sequential removed-parallel
check "both pending-rename lists are the same" cmp -s "$E2E_DIR/pending-sequential.txt" "$E2E_DIR/pending-parallel.txt"
check "the removal traces its files" grep -q 'dir5\\file239.txt' "$E2E_DIR/removal-parallel.lines"
for run in sequential parallel; do
  set_aside_order "$E2E_DIR/removal-$run.lines" >"$E2E_DIR/aside-$run.txt"
  commit_order "$E2E_DIR/removal-$run.lines" >"$E2E_DIR/commit-$run.txt"
  check "the $run commit deletes the copies in the removal's order, reversed" \
    cmp -s "$E2E_DIR/aside-$run.txt" "$E2E_DIR/commit-$run.txt"
done
check "every file but the held one is set aside" test "$(wc -l <"$E2E_DIR/aside-parallel.txt")" -eq 240
if ! diff "$E2E_DIR/removal-sequential.canonical" "$E2E_DIR/removal-parallel.canonical" >"$E2E_DIR/lines.diff"; then
  head -n 40 "$E2E_DIR/lines.diff"
fi
check "both removals write the same trace lines, each file's together and in order" \
  cmp -s "$E2E_DIR/removal-sequential.canonical" "$E2E_DIR/removal-parallel.canonical"
check "after the next start the machine is as it was" e2e_compare before restarted
e2e_end
