#!/usr/bin/env bash
# The same product (a few hundred small files in several folders, one of them
# held open without sharing) removed once without workers (VEL_THREADS=1) and
# once with four: both removals leave the same machine (the held file handed
# to the next start, everything else gone) and write the same trace lines in
# the same order, time stamps and the run's own random names aside; after
# the next start nothing of the product is left either time.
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

# The trace lines of a log without what differs from run to run by nature:
# the time stamp of each line, the hexadecimal names the run makes up (its
# working folder, temporary files), process and thread ids.
trace_lines() {
  tr -d '\r' <"$1" | sed -E 's/^([0-9A-F]{8}\|VLS:[A-Z][0-9]{4}\|[0-9A-F]{4})-[0-9A-F]{16}/\1/;
                             s/^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:.]+ //'
}

# One installation and its removal with the file held; THREADS for the removal.
install_and_remove() {  # THREADS NAME
  e2e_run "$pkg/out/Setup.exe" /q2
  check "the installation succeeds (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
  e2e_snapshot "installed-$2"
  check "the file is held open" e2e_hold "$app\\dir2\\locked.dat"
  VEL_THREADS=$1 e2e_run_command_line "$(e2e_entry_value "installed-$2" "$code" QuietUninstallString)"
  check "the removal with VEL_THREADS=$1 asks for a restart (exit code $E2E_EXIT, 12 expected)" test "$E2E_EXIT" -eq 12
  check "the cleanup helper ends" e2e_wait_gone VelDel.exe
  local log
  log=$(e2e_temp_file "$E2E_LOG_GLOB")
  cp -- "$log" "$E2E_DIR/removal-$2.log"
  trace_lines "$log" >"$E2E_DIR/removal-$2.lines"
  e2e_pending_renames >"$E2E_DIR/pending-$2.txt"
  check "PendingFileRenameOperations deletes the held file" \
    grep -qxiF "\\??\\$app\\dir2\\locked.dat" "$E2E_DIR/pending-$2.txt"
  e2e_snapshot "removed-$2"
  check "the holder ends" e2e_release
  e2e_restart
}

e2e_snapshot before
install_and_remove 1 sequential
install_and_remove 4 parallel
e2e_snapshot restarted

e2e_allow 'file:C:\users\*\Temp\E2EParRemoval-*.log'
check "both removals leave the same machine" e2e_compare removed-sequential removed-parallel
check "both pending-rename lists are the same" cmp -s "$E2E_DIR/pending-sequential.txt" "$E2E_DIR/pending-parallel.txt"
check "the removal traces its files" grep -q 'dir5\\file239.txt' "$E2E_DIR/removal-parallel.lines"
if ! diff "$E2E_DIR/removal-sequential.lines" "$E2E_DIR/removal-parallel.lines" >"$E2E_DIR/lines.diff"; then
  head -n 40 "$E2E_DIR/lines.diff"
fi
check "both removals write the same trace lines in the same order" \
  cmp -s "$E2E_DIR/removal-sequential.lines" "$E2E_DIR/removal-parallel.lines"
check "after the next start the machine is as it was" e2e_compare before restarted
e2e_end
