#!/usr/bin/env bash
# A failed installation is rolled back: a file whose temporary copy cannot
# be written (a folder of that name, "z_last.txt._tm", is in the way) ends the
# run with exit code 6 after an existing older file was replaced and a new
# file was installed; the rollback puts the old file back from its "._rb" copy and
# takes away everything the run made, so the machine is as it was but for
# the run's log.
source "$(dirname "$0")/e2e.sh"
source "$(dirname "$0")/install_helpers.sh"
e2e_begin "$@"

code='{BD8F6C19-E2BB-4475-A6D2-8193A4B5C637}'
pkg=$E2E_DIR/pkg
e2e_payload "$pkg" 'replaced.txt=the package replaces the older file' 'new.txt=a new file' 'z_last.txt=never installed'
e2e_build "$pkg" <<TOML
[product]
name = "E2E Rollback"
version = "1.0"
publisher = "Example"
product_code = "$code"
default_folder = "<ProgramFiles64Folder>\\\\E2E Rollback"
languages = [1033]
log_name = "E2ERollback"

[[components]]
name = "Main"
folder = "<INSTALLDIR>"
default_state = "fixed"
[[components.files]]
source = "payload/replaced.txt"
[[components.files]]
source = "payload/new.txt"
[[components.files]]
source = "payload/z_last.txt"

[[registry]]
root = "HKEY_ALL_USERS"
key = "Software\\\\E2E Rollback"
name = "InstallFolder"
data = "<INSTALLDIR>"
TOML
app=$WINEPREFIX/drive_c/Program\ Files/E2E\ Rollback
mkdir -p "$app"
printf 'the older file\n' >"$app/replaced.txt"
touch -d '2010-01-01 12:00:00' "$app/replaced.txt"
mkdir -p "$app/z_last.txt._tm/in the way"

e2e_snapshot before
e2e_run "$pkg/out/Setup.exe" /q2
check "the installation fails (exit code $E2E_EXIT, 6 expected)" test "$E2E_EXIT" -eq 6
e2e_snapshot after
check "the older file is back" grep -qx 'the older file' "$app/replaced.txt"
check "no set-aside copy is left" test ! -e "$app/replaced.txt._rb"
check "the new file is gone" test ! -e "$app/new.txt"
E2E_LOG_GLOB='E2ERollback-*.log'
check "the log says the older file was set aside" \
  e2e_log_has '\|VLS:A0061\|[^|]*\|C:\\Program Files\\E2E Rollback\\replaced\.txt\|'
check "and moved back" e2e_log_has '\|VLS:A0028\|[^|]*\|C:\\Program Files\\E2E Rollback\\replaced\.txt\|'
e2e_allow 'file:C:\users\*\Temp\E2ERollback-*.log'
check "the machine is as it was" e2e_compare before after
e2e_end
