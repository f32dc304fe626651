#!/usr/bin/env bash
# The removal rules of files: "never" leaves the file; "if_installed_new"
# removes a file the product installed new and leaves one it replaced;
# "restore" puts back the file the installation replaced (from its backup in
# the product cache folder); "always" and the default remove the file. After
# the removal and the next start the machine is as it was but for the files
# that stay.
source "$(dirname "$0")/e2e.sh"
source "$(dirname "$0")/install_helpers.sh"
e2e_begin "$@"

code='{F1C3A05D-26FF-48B9-EA16-C5D7E8F90A7B}'
pkg=$E2E_DIR/pkg
names='never if_new_fresh if_new_replaced restore always default'
for name in $names; do e2e_payload "$pkg" "$name.txt=installed by the package: $name"; done
e2e_build "$pkg" <<TOML
[product]
name = "E2E Remove Rules"
version = "1.0"
publisher = "Example"
product_code = "$code"
default_folder = "<ProgramFiles64Folder>\\\\E2E Remove Rules"
languages = [1033]
log_name = "E2ERemoveRules"

[[components]]
name = "Main"
folder = "<INSTALLDIR>"
default_state = "fixed"
[[components.files]]
source = "payload/never.txt"
remove = "never"
[[components.files]]
source = "payload/if_new_fresh.txt"
remove = "if_installed_new"
[[components.files]]
source = "payload/if_new_replaced.txt"
remove = "if_installed_new"
[[components.files]]
source = "payload/restore.txt"
remove = "restore"
[[components.files]]
source = "payload/always.txt"
remove = "always"
[[components.files]]
source = "payload/default.txt"
TOML
app=$WINEPREFIX/drive_c/Program\ Files/E2E\ Remove\ Rules
mkdir -p "$app"
for name in if_new_replaced restore; do
  printf 'there before: %s\n' $name >"$app/$name.txt"
  touch -d '2010-01-01 12:00:00' "$app/$name.txt"
done

e2e_snapshot before
e2e_run "$pkg/out/Setup.exe" /q2
check "the installation succeeds (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
e2e_snapshot installed
for name in $names; do
  check "$name.txt is installed" grep -qx "installed by the package: $name" "$app/$name.txt"
done
entry="reg:HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$code"
e2e_allow 'file:C:\Program Files\E2E Remove Rules\*' 'file:C:\windows\Installer\*' 'file:C:\windows\Installer\' \
  'file:C:\users\*\Temp\E2ERemoveRules-*.log' "$entry\\*"
check "the installation changes only the product's files, cache and entry" e2e_compare before installed
check "the replaced file has a backup in the product cache folder" \
  e2e_differs before installed added "file:C:\\windows\\Installer\\$code\\*._bu"

e2e_run_command_line "$(e2e_entry_value installed "$code" QuietUninstallString)"
check "the removal succeeds (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
check "the cleanup helper ends" e2e_wait_gone VelDel.exe
check "never.txt stays" grep -qx 'installed by the package: never' "$app/never.txt"
check "if_new_fresh.txt, installed new, goes" test ! -e "$app/if_new_fresh.txt"
check "if_new_replaced.txt, which replaced a file, stays" \
  grep -qx 'installed by the package: if_new_replaced' "$app/if_new_replaced.txt"
check "restore.txt is the file from before again" grep -qx 'there before: restore' "$app/restore.txt"
check "always.txt goes" test ! -e "$app/always.txt"
check "default.txt goes" test ! -e "$app/default.txt"
e2e_restart
e2e_snapshot restarted
e2e_allow_none
e2e_allow 'file:C:\users\*\Temp\E2ERemoveRules-*.log' 'file:C:\Program Files\E2E Remove Rules\if_new_replaced.txt' \
  'file:C:\Program Files\E2E Remove Rules\never.txt'
check "after the next start the machine is as it was but for the files that stay" e2e_compare before restarted
e2e_end
