#!/usr/bin/env bash
# Many small files placed by several threads at once leave the same machine
# and the same log as the files placed one after the other: a package of a
# few hundred small files in six folders (with a file too big to wait for a
# worker and an empty one) is installed with VEL_THREADS=1, removed, and
# installed with VEL_THREADS=4; the two installed machines and the trace
# lines of the two runs (their times left out) must be the same. Then a
# table of failures at the first, a middle and the last file of the archive,
# each run with one thread and with four: each run rolls back to the machine
# before it, and both write the same trace lines.
source "$(dirname "$0")/e2e.sh"
source "$(dirname "$0")/install_helpers.sh"
e2e_begin "$@"

code='{6A0C1E3F-2B4D-4F68-9A7C-5E1D3B2F4A60}'
pkg=$E2E_DIR/pkg
mkdir -p "$pkg/payload"
python3 - "$pkg/payload" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(21)
words = "archive entry folder file record rollback journal progress".split()
for i in range(300):
    folder = os.path.join(root, "dir%d" % (i % 6))
    os.makedirs(folder, exist_ok=True)
    size = rng.randint(1024, 16384)
    kind = i % 3
    if kind == 0:
        data = " ".join(rng.choice(words) for _ in range(size // 5)).encode()[:size]
    elif kind == 1:
        data = bytes(rng.randrange(8) for _ in range(size))
    else:
        data = rng.randbytes(size)
    with open(os.path.join(folder, "file%03d.%s" % (i, ("txt", "bin", "dat")[kind])), "wb") as f:
        f.write(data)
with open(os.path.join(root, "dir3", "big.bin"), "wb") as f:
    f.write(rng.randbytes(3 << 20))
open(os.path.join(root, "dir4", "empty.txt"), "wb").close()
PY
{
  cat <<TOML
[product]
name = "E2E Parallel Files"
version = "1.0"
publisher = "Example"
product_code = "$code"
default_folder = "<ProgramFiles64Folder>\\\\E2E Parallel Files"
languages = [1033]
log_name = "E2EParallel"
flags = 0x3

[[components]]
name = "Main"
folder = "<INSTALLDIR>"
default_state = "fixed"
TOML
  for d in 0 1 2 3 4 5; do
    printf '[[components.files]]\nsource = "payload/dir%s/*"\ntarget = "<INSTALLDIR>\\\\dir%s"\n' "$d" "$d"
  done
} | e2e_build "$pkg"
app=$WINEPREFIX/drive_c/Program\ Files/E2E\ Parallel\ Files
winapp='C:\Program Files\E2E Parallel Files'
e2e_allow 'file:C:\users\*\Temp\E2EParallel-*.log'

# The newest log's trace lines without what differs from run to run whatever
# the threads: the times (the third field), the session's random number,
# the install id and other GUIDs made at run time, the free space of the
# volume, two symbols set from counters (32 and 34). The planning lines
# (0x70006, 0x70007) follow the record table's order, which depends on the
# ids made at run time: they are compared as a set, at the end.
trace_lines() { # OUT
  local log session
  log=$(e2e_temp_file 'E2EParallel-*.log')
  tr -d '\r' <"$log" | grep -aE '^[0-9A-F]{8}[|]' | awk -F'|' 'BEGIN { OFS = "|" } { $3 = ""; print }' >"$1.raw"
  session=$(grep -a '|SessionID||' "$1.raw" | head -n 1 | awk -F'|' '{ print $NF }')
  sed -E "s/${session:-NO-SESSION}/SESSION/g; s/\{[0-9A-F-]{36}\}/{GUID}/g;
          s/(PrimaryVolumeSpace[A-Za-z]*)[|].*/\1/; s/^(00070020[|][^|]*[|][|]3[24][|][|]).*/\1/" "$1.raw" >"$1.all"
  grep -vE '^0007000[67][|]' "$1.all" >"$1"
  grep -E '^0007000[67][|]' "$1.all" | sort >>"$1"
}

# install THREADS NAME: a quiet installation with that many placement threads.
install() {
  VEL_THREADS=$1 e2e_run "$pkg/out/Setup.exe" /q2
  trace_lines "$E2E_DIR/$2.trace"
}

same_lines() { # A B
  diff -q "$E2E_DIR/$1.trace" "$E2E_DIR/$2.trace" >/dev/null && return 0
  diff "$E2E_DIR/$1.trace" "$E2E_DIR/$2.trace" | head -n 20
  return 1
}

e2e_snapshot before
install 1 ordered
check "one thread: installed (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
check "one thread: every file is there" test "$(find "$app" -type f | wc -l)" -eq 302
check "the walk placed the files" grep -q '^00074005|' "$E2E_DIR/ordered.trace"
e2e_snapshot ordered
cached=$(e2e_cached_setup ordered "$code")
e2e_run "$cached" /remove /q2
check "removed (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
check "the cleanup helper ends" e2e_wait_gone VelDel.exe
e2e_wait_cache_gone "$code"
install 4 parallel
check "four threads: installed (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
e2e_snapshot parallel
# What the removal in between left for the next start, and the product's
# saved state, which holds the install id made at run time.
e2e_allow 'file:C:\users\*\Temp\*' 'file:C:\windows\Installer\{*}\Setup.dat' \
  'reg:HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\Session Manager\"PendingFileRenameOperations"'
check "four threads leave the machine that one thread leaves" e2e_compare ordered parallel
check "and write the same trace lines in the same order" same_lines ordered parallel
e2e_allow_none
e2e_allow 'file:C:\users\*\Temp\E2EParallel-*.log'
e2e_run "$(e2e_cached_setup parallel "$code")" /remove /q2
check "removed again (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
e2e_wait_gone VelDel.exe
e2e_wait_cache_gone "$code"

# The archive's order of the files, as the ordered run placed them.
mapfile -t placed < <(grep -F "|$winapp\\" "$E2E_DIR/ordered.trace" | grep '^00074005|' | awk -F'|' '{ print $4 }' |
  sed 's/\._tm$//')
check "the files placed are known" test "${#placed[@]}" -eq 302
first=${placed[0]}
# Past the big file, which the walk waits for: a file among others placed at once.
middle=${placed[$((${#placed[@]} / 2 + 25))]}
last=${placed[$((${#placed[@]} - 1))]}
linux() { local p=${1#C:\\}; printf '%s/drive_c/%s' "$WINEPREFIX" "${p//\\//}"; }

# attempt NAME: runs the package with one thread and with four against the
# state the caller prepared: each fails, rolls back to that state, and both
# runs write the same trace lines.
attempt() {
  local name=$1 threads
  e2e_snapshot "before-$name"
  for threads in 1 4; do
    install "$threads" "$name-$threads"
    check "$name, $threads thread(s): the run fails (exit code $E2E_EXIT)" test "$E2E_EXIT" -ne 0
    check "$name, $threads thread(s): rolled back" grep -q '^00072038|' "$E2E_DIR/$name-$threads.trace"
    e2e_snapshot "after-$name-$threads"
    check "$name, $threads thread(s): the machine is as it was" e2e_compare "before-$name" "after-$name-$threads"
  done
  check "$name: the same trace lines with one thread and with four" same_lines "$name-1" "$name-4"
}

# A file held open where a file's temporary copy is to be written.
held() { # NAME FILE
  local tm
  tm=$(linux "$2._tm")
  mkdir -p "${tm%/*}"
  printf 'held\r\n' >"$tm"
  if check "$1: the temporary name is held open" e2e_hold "$2._tm"; then
    attempt "$1"
    e2e_release
  fi
  rm -rf -- "$app"
}
held held-first "$first"
held held-middle "$middle"
held held-last "$last"

# A folder standing where the middle file is to be placed.
mkdir -p "$(linux "$middle")"
attempt folder-in-place
rm -rf -- "$app"

# A folder of the product that cannot be written to (its first file waits for
# all the files before it).
folder=$(linux "$middle")
folder=${folder%/*}
mkdir -p "$folder"
if e2e_unwritable "$folder"; then
  attempt unwritable-folder
  e2e_writable "$folder"
else
  echo "SKIPPED: unwritable-folder (chattr +i is not allowed here)"
fi
rm -rf -- "$app"
e2e_end
