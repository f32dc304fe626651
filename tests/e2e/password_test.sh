#!/usr/bin/env bash
# An enciphered package run without /p: and without a quiet option asks for
# the password in its own dialog: a wrong entry brings the dialog back with
# the retry text, the right one installs; Cancel ends the run with nothing
# installed; no log holds the password.
source "$(dirname "$0")/e2e.sh"
source "$(dirname "$0")/ui_helpers.sh"
e2e_begin "$@"

mkdir -p "$E2E_DIR/pkg"
cp -r "$E2E_SOURCE/payload" "$E2E_DIR/pkg/payload"
e2e_build "$E2E_DIR/pkg" <<'TOML'
[product]
name = "E2E Password"
version = "1.0"
publisher = "Example"
product_code = "{5B1C7E2A-3D4F-4A6B-8C9D-0E1F2A3B4C5D}"
default_folder = "<ProgramFiles64Folder>\\E2E Password"
languages = [1033]
log_name = "E2EPassword"

[[components]]
name = "Main"
folder = "<INSTALLDIR>"
default_state = "fixed"
[[components.files]]
source = "payload/*"

[archive]
password = "Open-Sesame-42"
TOML
setup=$E2E_DIR/pkg/out/Setup.exe
# The database is read before the archive's files: the dialog carries the
# product's name.
title="E2E Password"

e2e_snapshot before
# Cancel: the run ends and installs nothing.
e2e_start "$setup"
check "the password dialog appears" ui wait "$title" 256
check "it says that a password is needed" test "$(ui text "$title" 256 257)" = "The installation archive requires a password."
check "no retry text on the first attempt" test "$(ui shown "$title" 256 258)" = 0
ui_shot password-dialog-en
ui click "$title" 256 2
# The archive cannot be opened without the password: the run offers to
# choose another file, and Cancel declines.
check "the run reports that its archive cannot be opened" test "$(ui caption "" | tail -n 1)" = "Invalid password."
ui click "" 65535 2
# Then the setup data cannot be loaded: the run says so once more and ends.
check "the run reports that its data cannot be loaded" ui caption ""
ui click "" 65535 1 || ui click "" 65535 2
e2e_finish
# 3: the setup data could not be loaded (124 would be the test's own time-out).
check "Cancel ends the run with exit code 3" test "$E2E_EXIT" -eq 3
e2e_snapshot cancelled
# Besides the log: what Wine's own window and shell code writes for the
# user the first time a box is shown.
e2e_allow 'file:C:\users\*\Temp\E2EPassword-*.log' 'file:C:\users\*\Temp\*\' 'file:C:\users\*\Temp\*' \
  'reg:HKEY_CURRENT_USER\Software\Wine\Temporary System Parameters\*' \
  'reg:HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\Advanced\*'
check "nothing is installed after Cancel" e2e_compare before cancelled

# A wrong password, then the right one.
e2e_start "$setup"
ui wait "$title" 256 >/dev/null
ui set "$title" 256 256 "not-the-password"
ui click "$title" 256 1
ui gone "$title" 256 10000 >/dev/null
check "a wrong entry brings the dialog back" ui wait "$title" 256
check "with the retry text" test "$(ui shown "$title" 256 258)" = 1
check "which reads as it should" test "$(ui text "$title" 256 258)" = "Incorrect password. Please try again."
ui_shot password-retry-en
ui set "$title" 256 256 "Open-Sesame-42"
ui click "$title" 256 1
e2e_finish
check "the right password installs (exit 0)" test "$E2E_EXIT" -eq 0
check "the product's file is there" test -f "$WINEPREFIX/drive_c/Program Files/E2E Password/readme.txt"
logs=$(ls "$E2E_TEMP"/E2EPassword-*.log "$WINEPREFIX"/drive_c/Program\ Files/E2E\ Password/*.log 2>/dev/null)
check "the runs wrote logs" test -n "$logs"
leaked=
for log in $logs; do
  if iconv -f UTF-8 -t UTF-8 "$log" 2>/dev/null | grep -q -e "Open-Sesame-42" -e "not-the-password"; then leaked=$log; fi
  if grep -q -a -e "Open-Sesame-42" -e "not-the-password" "$log"; then leaked=$log; fi
done
check "no log holds a password (${leaked:-none})" test -z "$leaked"
e2e_end
