#!/usr/bin/env bash
# Hostile and broken input against a real package, each case from a clean
# machine and compared with it afterwards: a folder of the user's standing
# where a file is to go, an empty uninstall key name given on the command
# line, a relative installation folder, a failure after the registry items
# (the keys the run created must go), and the resource container's data
# entry pointing far outside the image.
source "$(dirname "$0")/e2e.sh"
e2e_begin "$@"

mkdir -p "$E2E_DIR/pkg"
cp -r "$E2E_SOURCE/payload" "$E2E_DIR/pkg/payload"
e2e_build "$E2E_DIR/pkg" <<'TOML'
[product]
name = "E2E Hostile"
version = "1.0"
publisher = "Example"
product_code = "{7C1D2E3F-4A5B-4C6D-8E7F-9A0B1C2D3E4F}"
default_folder = "<ProgramFiles64Folder>\\E2E Hostile"
languages = [1033]
log_name = "E2EHostile"
flags = 0x3

[[components]]
name = "Main"
folder = "<INSTALLDIR>"
default_state = "fixed"
[[components.files]]
source = "payload/*"

[[registry]]
root = "HKEY_LOCAL_MACHINE"
key = "Software\\E2E Hostile Vendor\\Product\\Settings"
name = "InstallFolder"
data = "<INSTALLDIR>"
component = "Main"

[[registry]]
root = "HKEY_CURRENT_USER"
key = "Software\\E2E Hostile Vendor\\Product\\Settings"
name = "Runs"
data = "0"
component = "Main"

[[ini]]
file = "<INSTALLDIR>\\conf\\settings.ini"
section = "Paths"
key = "Home"
value = "<INSTALLDIR>"
component = "Main"
TOML

app=$WINEPREFIX/drive_c/Program\ Files/E2E\ Hostile
uninstall='HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall'
e2e_allow 'file:C:\users\*\Temp\E2EHostile-*.log' 'file:C:\users\*\Temp\Setup*.log'

# attempt NAME EXIT_CODE [PROGRAM] [ARGUMENTS...]: the machine must be as it was.
attempt() {
  local name=$1 expected=$2 program=${3:-$E2E_DIR/pkg/out/Setup.exe}
  shift 3 2>/dev/null || shift $#
  e2e_snapshot "before-$name"
  e2e_run "$program" /q2 "$@"
  check "$name: exit code $expected (not $E2E_EXIT)" test "$E2E_EXIT" -eq "$expected"
  e2e_snapshot "after-$name"
  check "$name: the machine is as it was" e2e_compare "before-$name" "after-$name"
}

# A folder holding the user's file where the package's readme.txt goes.
mkdir -p "$app/readme.txt"
printf 'the user'"'"'s notes\r\n' >"$app/readme.txt/notes.txt"
attempt folder-in-a-files-place 6
check "folder-in-a-files-place: the user's file is where it was" test -f "$app/readme.txt/notes.txt"
check "folder-in-a-files-place: no renamed copy" test ! -e "$app/readme.txt._rb"
rm -rf -- "$app"

# An empty uninstall key name: the entry would be Uninstall itself. Another
# product's entry stands there and must stay.
"$E2E_WINE" reg add "$uninstall\\{E2E-OTHER-PRODUCT}" /v DisplayName /d "Another product" /f >/dev/null 2>&1
attempt empty-uninstall-key 6 "$E2E_DIR/pkg/out/Setup.exe" "UninstallKey="
check "empty-uninstall-key: the refusal is traced" grep -aq '^0007C0F3|' "$(e2e_temp_file 'E2EHostile-*.log')"

# A relative installation folder would be resolved against the current folder
# (the free-space check of the folder refuses it first: exit code 16).
attempt relative-folder 16 "$E2E_DIR/pkg/out/Setup.exe" 'INSTALLDIR=..\E2E Hostile'

# The INI file cannot be written (its folder is a file): the registry keys
# the run created, in HKLM and HKCU, go with the rollback.
mkdir -p "$app"
printf 'in the way\r\n' >"$app/conf"
attempt ini-fails-after-registry 6
rm -rf -- "$app"

# The resource container's data entry points far outside the image.
for offset in 0xFFFFFFFF 0x7FFFFFFF; do
  python3 - "$E2E_DIR/pkg/out/Setup.exe" "$E2E_DIR/bad-$offset.exe" "$offset" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], 'rb').read())
pe = struct.unpack_from('<I', data, 0x3C)[0]
count = struct.unpack_from('<H', data, pe + 6)[0]
table = pe + 24 + struct.unpack_from('<H', data, pe + 20)[0]
rva = struct.unpack_from('<I', data, pe + 24 + 112 + 2 * 8)[0]  # the resource directory
for i in range(count):
    name, vsize, va, rsize, raw = struct.unpack_from('<8sIIII', data, table + 40 * i)
    if va <= rva < va + rsize:
        root = raw + rva - va
def entries(offset):
    named, ids = struct.unpack_from('<HH', data, root + offset + 12)
    return [struct.unpack_from('<II', data, root + offset + 16 + 8 * k) for k in range(named + ids)]
target = None
for name, sub in entries(0):
    if name == 15:
        for name2, sub2 in entries(sub & 0x7FFFFFFF):
            if name2 == 1:
                target = entries(sub2 & 0x7FFFFFFF)[0][1]
struct.pack_into('<I', data, root + target, int(sys.argv[3], 16))
open(sys.argv[2], 'wb').write(data)
PY
  e2e_run "$E2E_DIR/bad-$offset.exe" /q2
  check "container entry $offset: a documented exit code, not a crash (got $E2E_EXIT)" test "$E2E_EXIT" -ne 5 -a "$E2E_EXIT" -lt 128
  check "container entry $offset: the failed load is traced" grep -aqE '^0007C03F\|.*\|13.?$' "$(e2e_temp_file 'E2EHostile-*.log')"
done
e2e_end
