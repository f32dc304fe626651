#!/usr/bin/env bash
# A side-by-side assembly built from source (a DLL with its manifest) is
# published by two products into Wine's side-by-side store, each with its
# own install reference. A .NET assembly takes the fallback (Wine has no
# .NET runtime here): its file goes into the system folder as a shared file
# and leaves with the product. A manifest that does not parse and a manifest
# that names a file the package lacks fail the publication, and those runs
# roll back to the machine as before.
#
# Wine's side-by-side cache ignores install references when it installs and
# refuses them (E_NOTIMPL) when it uninstalls: the setup then keeps the
# assembly, as it would for a cache that still names another product, and
# traces it. So here the assembly stays after both removals; the unit tests
# of the assembly actions show the references counted.
source "$(dirname "$0")/e2e.sh"
e2e_begin "$@"

sxs_src=$(dirname "$0")/sxs
for p in one two broken missing; do mkdir -p "$E2E_DIR/$p/sxs"; done
for p in one two; do cp "$E2E_BUILD/tests/e2e_test_sxs.dll" "$sxs_src/e2e_test_sxs.manifest" "$E2E_DIR/$p/sxs/"; done
mkdir -p "$E2E_DIR/one/net"
cp "$E2E_BUILD/tests/e2e_test_sxs.dll" "$E2E_DIR/one/net/e2e_net_stand_in.dll"
cp "$sxs_src/e2e_broken.manifest" "$E2E_DIR/broken/sxs/"
cp "$sxs_src/e2e_missing_file.manifest" "$E2E_DIR/missing/sxs/"

# project CODE NAME LOG MANIFEST ASSEMBLY-NAME: a product whose component
# "Runtime" is the side-by-side assembly made of the files in sxs/.
project() {
  cat <<TOML
[product]
name = "$2"
version = "1.0"
publisher = "Example"
product_code = "$1"
default_folder = "<ProgramFiles64Folder>\\\\$2"
languages = [1033]
log_name = "$3"
flags = 0x3

[[components]]
name = "Runtime"
folder = "<INSTALLDIR>\\\\sxs"
default_state = "fixed"
[[components.files]]
source = "sxs/*"
[components.assembly]
kind = "side_by_side"
x64 = true
manifest = "<INSTALLDIR>\\\\sxs\\\\$4"
identity = '$5,version="1.0.0.0",type="win32",processorArchitecture="amd64",publicKeyToken="6595b64144ccf1df"'
public_key_token = "6595b64144ccf1df"
TOML
}

{
  project '{7A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9}' 'E2E Assembly One' E2EAsmOne e2e_test_sxs.manifest Vel.E2E.SideBySide
  cat <<'TOML'

[[components]]
name = "NetLib"
folder = "<INSTALLDIR>\\net"
default_state = "fixed"
[[components.files]]
source = "net/*"
[components.assembly]
kind = "dotnet"
x64 = true
manifest = "<INSTALLDIR>\\net\\e2e_net_stand_in.dll"
identity = "E2E.NetStandIn, Version=1.0.0.0, Culture=neutral, PublicKeyToken=6595b64144ccf1df"
TOML
} | e2e_build "$E2E_DIR/one"
project '{8B2C3D4E-5F60-4172-9384-A5B6C7D8E9FA}' 'E2E Assembly Two' E2EAsmTwo e2e_test_sxs.manifest Vel.E2E.SideBySide \
  | e2e_build "$E2E_DIR/two"
project '{9C3D4E5F-6071-4283-A495-B6C7D8E9FA0B}' 'E2E Assembly Broken' E2EAsmBroken e2e_broken.manifest Vel.E2E.Broken \
  | e2e_build "$E2E_DIR/broken"
project '{AD4E5F60-7182-4394-B5A6-C7D8E9FA0B1C}' 'E2E Assembly Missing' E2EAsmMissing e2e_missing_file.manifest \
  Vel.E2E.MissingFile | e2e_build "$E2E_DIR/missing"

store=$WINEPREFIX/drive_c/windows/winsxs
in_store() { ls "$store"/manifests/amd64_"$1"_* "$store"/amd64_"$1"_*/* 2>/dev/null | wc -l; }
last_log() { e2e_temp_file "$1-*.log"; }
uninstall_entry='reg:HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\'
# The logs, Wine's count of its manager's starts and the helper's remains
# differ after every removal (the removal tests show them).
e2e_allow 'file:C:\users\*\Temp\E2EAsm*.log' 'file:C:\users\*\Temp\VelDel.exe' \
  'reg:HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\Session Manager\"PendingFileRenameOperations"'

e2e_snapshot before

# Bad input first, while the store holds nothing of ours.
for bad in broken missing; do
  e2e_run "$E2E_DIR/$bad/out/Setup.exe" /q2
  check "$bad: the installation fails (exit code $E2E_EXIT)" test "$E2E_EXIT" -ne 0
  log=$(last_log "E2EAsm${bad^}")
  check "$bad: the publication failure is traced" grep -aq '^0007C030|[^|]*|[^|]*|Runtime|' "$log"
  check "$bad: nothing was published" test "$(grep -ac '^00074032|' "$log")" -eq 0
done
check "missing: the manifest the cache left is removed" \
  grep -aq '^0007A0F1|[^|]*|[^|]*|Runtime|Vel.E2E.MissingFile' "$(last_log E2EAsmMissing)"
check "bad input: the store holds none of it" test "$(in_store vel.e2e.missingfile)$(in_store vel.e2e.broken)" = 00
e2e_snapshot bad
check "bad input: the machine is as before" e2e_compare before bad

e2e_run "$E2E_DIR/one/out/Setup.exe" /q2
check "one: exit code 0 (not $E2E_EXIT)" test "$E2E_EXIT" -eq 0
log=$(last_log E2EAsmOne)
check "one: the assembly is published" grep -aq '^00074032|[^|]*|[^|]*|Runtime|C:\\Program Files\\E2E Assembly One\\sxs\\e2e_test_sxs.manifest$' "$log"
check "one: the store holds its manifest and DLL" test "$(in_store vel.e2e.sidebyside)" -eq 2
check "one: no .NET cache (no fusion.dll)" grep -aq '^0007A01B|[^|]*|[^|]*|Fusion|127$' "$log"
check "one: the .NET assembly is skipped" grep -aq '^0007A02A|[^|]*|[^|]*|NetLib|$' "$log"
check "one: its file falls back to the system folder" \
  grep -aq '^00072052|[^|]*|[^|]*|net\\e2e_net_stand_in.dll|C:\\windows\\system32$' "$log"
check "one: the fallback file is there" test -f "$WINEPREFIX/drive_c/windows/system32/e2e_net_stand_in.dll"
e2e_snapshot one

e2e_run "$E2E_DIR/two/out/Setup.exe" /q2
check "two: exit code 0 (not $E2E_EXIT)" test "$E2E_EXIT" -eq 0
check "two: the assembly is published again" grep -aq '^00074032|[^|]*|[^|]*|Runtime|' "$(last_log E2EAsmTwo)"
e2e_snapshot two

e2e_run_command_line "$(e2e_value one "$uninstall_entry"'{7A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9}\"QuietUninstallString"')"
check "one removed: exit code 0 (not $E2E_EXIT)" test "$E2E_EXIT" -eq 0
check "one removed: its cleanup helper ends" e2e_wait_gone VelDel.exe
check "one removed: its cached package is deleted" e2e_wait_cache_gone '{7A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9}'
log=$(last_log E2EAsmOne)
check "one removed: Wine's cache refuses the reference, which is traced" \
  grep -aq '^0007A0F0|[^|]*|[^|]*|Runtime|Vel.E2E.SideBySide,.*|0x80004001$' "$log"
check "one removed: the assembly is kept (disposition 5)" grep -aq '^00074033|[^|]*|[^|]*|Runtime|Vel.E2E.SideBySide,.*|5$' "$log"
check "one removed: the second product's assembly is still in the store" test "$(in_store vel.e2e.sidebyside)" -eq 2
check "one removed: the fallback file is gone" test ! -e "$WINEPREFIX/drive_c/windows/system32/e2e_net_stand_in.dll"

e2e_run_command_line "$(e2e_value two "$uninstall_entry"'{8B2C3D4E-5F60-4172-9384-A5B6C7D8E9FA}\"QuietUninstallString"')"
check "two removed: exit code 0 (not $E2E_EXIT)" test "$E2E_EXIT" -eq 0
check "two removed: its cleanup helper ends" e2e_wait_gone VelDel.exe
check "two removed: its cached package is deleted" e2e_wait_cache_gone '{8B2C3D4E-5F60-4172-9384-A5B6C7D8E9FA}'
e2e_snapshot removed
# What Wine's cache cannot take out (see above) stays in its store; the
# SharedDLLs key and the folder of cached packages, which a fresh prefix
# lacks (Windows always has them), stay, empty.
e2e_allow 'file:C:\windows\winsxs\amd64_vel.e2e.sidebyside_*' 'file:C:\windows\winsxs\manifests\amd64_vel.e2e.sidebyside_*' \
  'file:C:\windows\Installer\' 'reg:HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\SharedDLLs\'
check "both removed: the machine is as before but for the kept assembly" e2e_compare before removed
e2e_end
