#!/usr/bin/env bash
# The standard wizard of a project with [wizard]: an interactive run opens
# on the welcome page (English, or German with /l:1031); Cancel asks first,
# No keeps the page, Yes leads to the Cancelled page and the run ends with
# exit code 5 and the machine as before. A quiet run of the same package
# shows no page and installs.
source "$(dirname "$0")/e2e.sh"
source "$(dirname "$0")/ui_helpers.sh"
e2e_begin "$@"

mkdir -p "$E2E_DIR/pkg"
printf 'The licence of the wizard test.\nSecond line: \xc3\xa4\xc3\xb6\xc3\xbc.\n' >"$E2E_DIR/pkg/licence.txt"
cp "$E2E_SOURCE/payload/readme.txt" "$E2E_DIR/pkg/readme.txt"
e2e_build "$E2E_DIR/pkg" <<'TOML'
readme = "readme.txt"

[product]
name = "E2E Wizard"
version = "1.0"
publisher = "Example Software Ltd"
product_code = "{3B1E6C2A-7D4F-4A8B-9C1D-2E3F4A5B6C7D}"
default_folder = "<ProgramFiles64Folder>\\E2E Wizard"
languages = [1033, 1031]
log_name = "E2EWizard"

[wizard]
licence = "licence.txt"
web_site = "https://example.com/wizard"

[[components]]
name = "Main"
title = "Main files"
folder = "<INSTALLDIR>"
default_state = "fixed"

[[components.files]]
source = "readme.txt"
target = "<INSTALLDIR>"
TOML
setup=$E2E_DIR/pkg/out/Setup.exe
title="E2E Wizard Setup"
box="E2E Wizard"  # message boxes carry the setup title: the product name
e2e_snapshot before

e2e_start "$setup" /l:1033
check "the welcome page opens" ui wait "$title" 1014 60000
check "with its title expanded" test "$(ui text "$title" 1014 1002)" = "Welcome to the installation of E2E Wizard"
check "and the web site link" test "$(ui text "$title" 1014 1011 | head -n 1)" = "https://example.com/wizard"
ui_shot wizard-welcome-en
ui click "$title" 1014 2
check "Cancel asks first" test "$(ui caption "$box" | sed -n 2p | cut -c1-40)" = "The installation of E2E Wizard is not co"
ui click "$box" 65535 7
check "No keeps the welcome page" ui wait "$title" 1014 10000
ui click "$title" 1014 2
ui caption "$box" >/dev/null
ui click "$box" 65535 6
check "Yes shows the Cancelled page" ui wait "$title" 12325 20000
check "which says so" test "$(ui text "$title" 12325 1002)" = "Installation cancelled"
ui_shot wizard-cancelled-en
ui click "$title" 12325 12325
e2e_finish
check "the cancelled run ends with exit code 5 (exit $E2E_EXIT)" test "$E2E_EXIT" -eq 5
e2e_snapshot cancelled
# Besides the log: what Wine writes for the desktop session of a run with windows.
e2e_allow 'file:C:\users\*\Temp\E2EWizard-*.log' 'reg:HKEY_CURRENT_USER\Software\Wine\Temporary System Parameters\*'
check "a cancelled run leaves the machine as it was" e2e_compare before cancelled

e2e_start "$setup" /l:1031
check "the German welcome page opens" ui wait "$title" 1014 60000
check "in German" test "$(ui text "$title" 1014 1002)" = "Willkommen bei der Installation von E2E Wizard"
ui_shot wizard-welcome-de
ui click "$title" 1014 12324
check "Next leads to the information page" ui wait "$title" 1020 20000
ui click "$title" 1020 12323
check "Back leads to the welcome page again" ui wait "$title" 1014 20000
ui click "$title" 1014 12324
ui wait "$title" 1020 20000
ui click "$title" 1020 12324
check "then the licence page" ui wait "$title" 1021 20000
ui click "$title" 1021 2
ui caption "$box" >/dev/null
ui click "$box" 65535 6
check "Cancel there ends on the Cancelled page too" ui wait "$title" 12325 20000
ui click "$title" 12325 12325
e2e_finish
check "exit code 5 again (exit $E2E_EXIT)" test "$E2E_EXIT" -eq 5

e2e_run "$setup" /q2
check "a quiet run shows no page and installs (exit $E2E_EXIT)" test "$E2E_EXIT" -eq 0
check "its file is there" test -f "$WINEPREFIX/drive_c/Program Files/E2E Wizard/readme.txt"
e2e_end
