#!/usr/bin/env bash
# The install rules of files over files that are already there. A versioned
# program (2.0.0.0) with the default rule ("newer") keeps a newer one (3.0.0.0)
# and replaces an older one (1.0.0.0); an unversioned file compares by its
# last-write time; "always" replaces even a newer file, "keep" keeps even an
# older one, and "update_only" installs nothing where there is no file.
source "$(dirname "$0")/e2e.sh"
source "$(dirname "$0")/install_helpers.sh"
e2e_begin "$@"

code='{5D2F0B63-8C55-4E1F-A07C-2B3D4E5F6071}'
pkg=$E2E_DIR/pkg
v1=$E2E_BUILD/tests/e2e_versioned_1.exe
v2=$E2E_BUILD/tests/e2e_versioned_2.exe
v3=$E2E_BUILD/tests/e2e_versioned_3.exe
e2e_payload "$pkg" "program.exe@$v2" 'notes.txt=notes of the package'
touch -d '2020-06-01 12:00:00' "$pkg/payload/notes.txt"
e2e_build "$pkg" <<TOML
[product]
name = "E2E Versions"
version = "1.0"
publisher = "Example"
product_code = "$code"
default_folder = "<ProgramFiles64Folder>\\\\E2E Versions"
languages = [1033]
log_name = "E2EVersions"

[[components]]
name = "Main"
folder = "<INSTALLDIR>"
default_state = "fixed"
$(for name in newer older; do
  printf '[[components.files]]\nsource = "payload/program.exe"\nname = "program_%s.exe"\n' $name
  printf '[[components.files]]\nsource = "payload/notes.txt"\nname = "notes_%s.txt"\n' $name
done)
[[components.files]]
source = "payload/program.exe"
name = "always.exe"
install = "always"
[[components.files]]
source = "payload/program.exe"
name = "keep.exe"
install = "keep"
[[components.files]]
source = "payload/program.exe"
name = "update_only.exe"
install = "update_only"
TOML

# What is there before: per file the contents it starts with, and whether the
# installation is to replace it ("new") or leave it ("old").
app=$WINEPREFIX/drive_c/Program\ Files/E2E\ Versions
mkdir -p "$app"
cp "$v3" "$app/program_newer.exe"
cp "$v1" "$app/program_older.exe"
cp "$v3" "$app/always.exe"
cp "$v1" "$app/keep.exe"
printf 'notes changed later\n' >"$app/notes_newer.txt"
touch -d '2024-01-01 12:00:00' "$app/notes_newer.txt"
printf 'notes from before\n' >"$app/notes_older.txt"
touch -d '2010-01-01 12:00:00' "$app/notes_older.txt"
declare -A expected=(
  [program_newer.exe]="old $v3" [program_older.exe]="new $v2" [always.exe]="new $v2" [keep.exe]="old $v1"
  [notes_newer.txt]="old" [notes_older.txt]="new $pkg/payload/notes.txt"
)
declare -A before
for name in "${!expected[@]}"; do before[$name]=$(sha256sum <"$app/$name"); done

e2e_snapshot before
e2e_run "$pkg/out/Setup.exe" /q2
check "the installation succeeds (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
e2e_snapshot installed

for name in "${!expected[@]}"; do
  read -r what source <<<"${expected[$name]}"
  if [ "$what" = old ]; then
    check "$name is kept" test "$(sha256sum <"$app/$name")" = "${before[$name]}"
  else
    check "$name is replaced" cmp -s "$source" "$app/$name"
  fi
done
check "update_only.exe is not installed where there was none" test ! -e "$app/update_only.exe"
E2E_LOG_GLOB='E2EVersions-*.log'
check "the log says the newer program is kept" \
  e2e_log_has '\|VLS:I0020\|[^|]*\|C:\\Program Files\\E2E Versions\\program_newer\.exe'
check "the log says the older program is replaced by a newer one" \
  e2e_log_has '\|VLS:I0019\|[^|]*\|C:\\Program Files\\E2E Versions\\program_older\.exe'
check "the log says keep.exe is kept by its rule" \
  e2e_log_has '\|VLS:I0017\|[^|]*\|C:\\Program Files\\E2E Versions\\keep\.exe'
check "the log says update_only.exe is skipped" \
  e2e_log_has '\|VLS:I0039\|[^|]*\|C:\\Program Files\\E2E Versions\\update_only\.exe'

entry="reg:HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$code"
e2e_allow 'file:C:\Program Files\E2E Versions\program_older.exe' 'file:C:\Program Files\E2E Versions\notes_older.txt' \
  'file:C:\Program Files\E2E Versions\always.exe' 'file:C:\windows\Installer\' "file:C:\\windows\\Installer\\$code\\*" \
  'file:C:\users\*\Temp\E2EVersions-*.log' "$entry\\*"
check "only the replaced files, the cached setup and the uninstall entry changed" e2e_compare before installed
e2e_end
