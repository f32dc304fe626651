#!/usr/bin/env bash
# Web packages: the builder writes a small Setup.exe and, to put on a web
# server, the main archive "_VelMain.vez" and the package of the component
# that has its own ("Extra.vez"). Installed from the test's HTTP server, the
# run downloads the main archive (not the package of the deselected
# component) and installs; the removal leaves the machine as it was. With
# the component chosen on the command line ($Extra=4) its package comes too,
# and a repair takes the packages on disk without a download. A password
# package works the same when downloaded. A package whose server answers
# 404 ends with exit code 6 and installs nothing.
source "$(dirname "$0")/e2e.sh"
source "$(dirname "$0")/install_helpers.sh"
source "$(dirname "$0")/download_helpers.sh"
e2e_begin "$@"

www=$E2E_DIR/www
mkdir -p "$www"
dl_start_servers "$www" || exit 1

project() { # CODE LOG URL ARCHIVE-EXTRA
  cat <<TOML
[product]
name = "E2E Web"
version = "1.0"
publisher = "Example"
product_code = "$1"
default_folder = '<ProgramFiles64Folder>\\E2E Web'
languages = [1033]
log_name = "$2"

[archive]
placement = "web"
download_url = "$3"
$4

[[components]]
name = "Main"
folder = "<INSTALLDIR>"
default_state = "fixed"
[[components.files]]
source = "payload/app.dat"

[[components]]
name = "Extra"
folder = '<INSTALLDIR>\\extra'
default_state = "not_selected"
own_package = true
[[components.files]]
source = "payload/extra.dat"
TOML
}

# publish FOLDER: the packages of the build on the server, under /files/.
publish() { cp "$1/out/_VelMain.vez" "$1/out/Extra.vez" "$www/"; }

code='{8C2F5D31-4E6B-4F7C-9A01-B2C3D4E5F601}'
e2e_payload "$E2E_DIR/web" 'app.dat=the product' 'extra.dat=the extra part'
project "$code" E2EWeb "http://127.0.0.1:$DL_HTTP/files" "" | e2e_build "$E2E_DIR/web"
check "the build writes the setup, the main archive and the component's package" \
  test -f "$E2E_DIR/web/out/Setup.exe" -a -f "$E2E_DIR/web/out/_VelMain.vez" -a -f "$E2E_DIR/web/out/Extra.vez"
check "the setup program carries none of the product's files" e2e_not grep -aq 'the extra part' "$E2E_DIR/web/out/Setup.exe"
publish "$E2E_DIR/web"
app=$WINEPREFIX/drive_c/Program\ Files/E2E\ Web
E2E_LOG_GLOB='E2EWeb-*.log'
entry="reg:HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$code"

e2e_snapshot before
e2e_run "$E2E_DIR/web/out/Setup.exe" /q2
check "the web package installs from the server (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
check "its main archive was downloaded" dl_requested '^GET /files/_VelMain\.vez '
check "the deselected component's package was not" e2e_not dl_requested 'Extra\.vez'
check "the product's file is installed" grep -q 'the product' "$app/app.dat"
check "the deselected component's file is not" test ! -e "$app/extra/extra.dat"
check "the download is traced" e2e_log_has '\|VLS:A0053\|[^|]*\|http://127\.0\.0\.1:[0-9]+/files/_VelMain\.vez\|.*_VelMain\.vez\|0\|200'
cached=$(find "$WINEPREFIX/drive_c" -name _VelMain.vez -path "*$code*" | head -n 1)
check "the main archive is kept in the product's cache folder ($cached)" test -n "$cached"
e2e_snapshot installed
quiet=$(e2e_value installed "$entry\\\"QuietUninstallString\"")
check "the uninstall entry has a QuietUninstallString" test -n "$quiet"
e2e_run_command_line "$quiet"
check "the removal succeeds (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
check "the cleanup helper ends" e2e_wait_gone VelDel.exe
e2e_wait_cache_gone "$code"
e2e_restart
e2e_snapshot removed
# The system's internet client keeps its cache and cookie files and its
# proxy setting in the user's profile from its first use on.
system_cache() {
  e2e_allow 'file:C:\users\*\AppData\Local\Microsoft\Windows\INetCache\*' \
    'file:C:\users\*\AppData\Local\Microsoft\Windows\INetCookies\*' \
    'reg:HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Internet Settings\*'
}
system_cache
e2e_allow 'file:C:\users\*\Temp\E2EWeb-*.log'
check "the removal leaves the machine as it was" e2e_compare before removed

# The component chosen on the command line: its package is downloaded too.
: >"$DL_LOG"
e2e_run "$E2E_DIR/web/out/Setup.exe" /q2 '$Extra=4'
check "with the component chosen it installs (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
check "the component's package was downloaded" dl_requested '^GET /files/Extra\.vez '
check "its file is installed" grep -q 'the extra part' "$app/extra/extra.dat"
check "and the main archive's" grep -q 'the product' "$app/app.dat"
e2e_snapshot installed2
# A repair of the installed copy takes the packages it has on disk: no
# request is made, and a file removed by hand comes back.
: >"$DL_LOG"
rm -f "$app/extra/extra.dat"
e2e_run "$(e2e_cached_setup installed2 "$code")" /repair /q2
check "the repair succeeds (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
check "without downloading again" test ! -s "$DL_LOG"
check "the packages on disk are traced as such" e2e_log_has '\|VLS:I0090\|[^|]*\|.*_VelMain\.vez'
check "the component's file is back" grep -q 'the extra part' "$app/extra/extra.dat"
quiet=$(e2e_value installed2 "$entry\\\"QuietUninstallString\"")
e2e_run_command_line "$quiet"
check "that removal succeeds too (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
check "the cleanup helper ends again" e2e_wait_gone VelDel.exe
e2e_wait_cache_gone "$code"
e2e_restart
e2e_snapshot removed2
check "and leaves the machine as it was" e2e_compare before removed2

# A password package, downloaded: the password of the command line opens
# the downloaded archive.
code2='{8C2F5D31-4E6B-4F7C-9A01-B2C3D4E5F602}'
e2e_payload "$E2E_DIR/secret" 'app.dat=the product' 'extra.dat=the extra part'
rm -f "$www/_VelMain.vez" "$www/Extra.vez"
project "$code2" E2EWebSecret "http://127.0.0.1:$DL_HTTP/files/" 'password = "Web-Secret-7"' | e2e_build "$E2E_DIR/secret"
publish "$E2E_DIR/secret"
E2E_LOG_GLOB='E2EWebSecret-*.log'
e2e_run "$E2E_DIR/secret/out/Setup.exe" /q2 /p:Web-Secret-7 '$Extra=4'
check "the password package installs when downloaded (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
check "with the main archive's file" grep -q 'the product' "$app/app.dat"
check "and the component's" grep -q 'the extra part' "$app/extra/extra.dat"
e2e_snapshot secret
quiet=$(e2e_value secret "reg:HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$code2\\\"QuietUninstallString\"")
e2e_run_command_line "$quiet"
check "its removal succeeds (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
e2e_wait_gone VelDel.exe >/dev/null

# The server has not the package: exit code 6, nothing installed.
code3='{8C2F5D31-4E6B-4F7C-9A01-B2C3D4E5F603}'
e2e_payload "$E2E_DIR/missing" 'app.dat=the product' 'extra.dat=the extra part'
project "$code3" E2EWebMissing "http://127.0.0.1:$DL_HTTP/status/404/" "" | e2e_build "$E2E_DIR/missing"
E2E_LOG_GLOB='E2EWebMissing-*.log'
e2e_restart
e2e_snapshot before_missing
e2e_run "$E2E_DIR/missing/out/Setup.exe" /q2
check "a package the server does not have ends with exit code 6 (got $E2E_EXIT)" test "$E2E_EXIT" -eq 6
check "the failed download is traced" e2e_log_has '\|VLS:A0053\|[^|]*\|[^|]*_VelMain\.vez\|[^|]*\|1612\|404'
e2e_snapshot after_missing
e2e_allow_none
system_cache
e2e_allow 'file:C:\users\*\Temp\E2EWebMissing-*.log'
check "nothing is installed, no partial download stays" e2e_compare before_missing after_missing
e2e_end
