#!/usr/bin/env bash
# Downloads (a209) against servers the test starts on 127.0.0.1: a file over
# HTTP, HTTPS (a certificate made here, refused until the prefix trusts it),
# FTP and a file address; 404 and 500; a transfer cut off halfway, then
# fetched again whole; an existing target (no request at all) and one that
# is newer than the server's file (no transfer); a downloaded program without
# a signature (refused, deleted, never run); bad input: an address that does
# not parse, a host that refuses, a redirect loop, a response larger than
# announced (only the announced bytes are taken), a truncated one. Every failure leaves the old target or none,
# and never a ".tmp" file. Last, a slow transfer cancelled in the progress
# window.
source "$(dirname "$0")/e2e.sh"
source "$(dirname "$0")/install_helpers.sh"
source "$(dirname "$0")/ui_helpers.sh"
source "$(dirname "$0")/download_helpers.sh"
e2e_begin "$@"

www=$E2E_DIR/www
mkdir -p "$www"
head -c 300000 /dev/urandom >"$www/payload.bin"
head -c 2000000 /dev/urandom >"$www/big.bin"
cp "$E2E_BUILD/tests/probe_program.exe" "$www/probe.exe"
cp "$www/payload.bin" "$www/older.bin"
touch -d '2001-01-01' "$www/older.bin"
dl_start_servers "$www" || exit 1
probe=$(e2e_test_program probe_program.exe)
closed=$(dl_closed_port)
dl=$WINEPREFIX/drive_c/dl
file_address="file:///$(e2e_winpath "$www/payload.bin" | tr '\\' '/')"

# NAME|ADDRESS|DOWNLOAD FLAGS: each case downloads to C:\dl\NAME.bin and
# writes "<LastExitCode>:<LastStatusCode>" to C:\dl\NAME.txt.
cases="Http|http://127.0.0.1:$DL_HTTP/files/payload.bin|0x40
Https|https://127.0.0.1:$DL_HTTPS/files/payload.bin|0x40
Ftp|ftp://127.0.0.1:$DL_FTP/payload.bin|0x40
File|$file_address|0x40
NotFound|http://127.0.0.1:$DL_HTTP/status/404|0x40
ServerError|http://127.0.0.1:$DL_HTTP/status/500|0x40
Cut|http://127.0.0.1:$DL_HTTP/cutonce/payload.bin|0x40
CutAgain|http://127.0.0.1:$DL_HTTP/cutonce/payload.bin|0x40
Present|http://127.0.0.1:$DL_HTTP/files/present.bin|0
Newer|http://127.0.0.1:$DL_HTTP/files/older.bin|0x20
Unparsable|http//127.0.0.1/files/payload.bin|0x40
Refused|http://127.0.0.1:$closed/files/payload.bin|0x40
Loop|http://127.0.0.1:$DL_HTTP/loop|0x40
Larger|http://127.0.0.1:$DL_HTTP/larger/payload.bin|0x40
Truncated|http://127.0.0.1:$DL_HTTP/truncated/payload.bin|0x40"

download_actions() { # CASES
  local name address flags
  while IFS='|' read -r name address flags; do
    [ -n "$name" ] || continue
    printf "  { type = \"download_file\", name = \"%s\", Address = '%s', TargetFile = 'C:\\\\dl\\\\%s.bin', DownloadFlags = %s },\n" \
      "$name" "$address" "$name" "$flags"
    printf "  { type = \"run_program\", name = \"Record%s\", program = '%s', wait = true, arguments = 'write \"C:\\\\dl\\\\%s.txt\" <LastExitCode>:<LastStatusCode>' },\n" \
      "$name" "$probe" "$name"
  done <<<"$1"
}

project() { # CODE LOG ACTIONS
  cat <<TOML
[product]
name = "E2E Downloads"
version = "1.0"
publisher = "Example"
product_code = "$1"
default_folder = '<ProgramFiles64Folder>\\E2E Downloads'
languages = [1033]
log_name = "$2"
main_sequence = "Main"

[[components]]
name = "Main"
folder = "<INSTALLDIR>"
default_state = "fixed"

[[sequences]]
name = "Main"
actions = [
  { type = "check_access" }, { type = "redirect_folders" }, { type = "init_options" }, { type = "plan_components" },
  { type = "prepare" },
$3
  { type = "complete" },
]
TOML
}

result() { tr -d '\r' <"$dl/$1.txt" 2>/dev/null; }
no_temp() { test -z "$(find "$dl" -name '*.tmp' 2>/dev/null)"; }
same() { cmp -s "$www/$1" "$dl/$2"; }

mkdir -p "$dl"
# Before the certificate is trusted, HTTPS is refused.
project '{7B1E4C20-3D5A-4E6B-8F90-A1B2C3D4E501}' E2EDownloadsCert \
  "$(download_actions "Untrusted|https://127.0.0.1:$DL_HTTPS/files/payload.bin|0x40")" | e2e_build "$E2E_DIR/cert"
E2E_LOG_GLOB='E2EDownloadsCert-*.log'
e2e_run "$E2E_DIR/cert/out/Setup.exe" /q2
check "the run with the untrusted server ends (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
echo "  untrusted certificate: $(result Untrusted)"
untrusted=$(result Untrusted)
check "an untrusted certificate is refused: 12045, the system's verdict ($untrusted)" test "${untrusted%%:*}" = 12045
check "and nothing is written" test ! -e "$dl/Untrusted.bin"
check "the certificate becomes a trusted root of the prefix" dl_trust_certificate

for name in NotFound ServerError Newer Refused Truncated; do printf 'old\n' >"$dl/$name.bin"; done
printf 'present\n' >"$dl/Present.bin"
project '{7B1E4C20-3D5A-4E6B-8F90-A1B2C3D4E502}' E2EDownloads "$(download_actions "$cases")" | e2e_build "$E2E_DIR/pkg"
E2E_LOG_GLOB='E2EDownloads-*.log'
e2e_run "$E2E_DIR/pkg/out/Setup.exe" /q2
check "the run with its downloads ends with 0 (got $E2E_EXIT)" test "$E2E_EXIT" -eq 0
for name in Http Https Ftp File; do
  check "$name: downloaded ($(result $name))" test "$(result $name)" = "0:200"
  check "$name: the whole file" same payload.bin $name.bin
done
check "the agent is built from VlsUserAgent" \
  dl_requested '^GET /files/payload\.bin Mozilla/[45]\.0 \(compatible; MSIE [0-9]+\.[0-9]+; Windows NT [0-9]+\.[0-9]+\)$' 
check "404: LastExitCode 1612, LastStatusCode 404 ($(result NotFound))" test "$(result NotFound)" = "1612:404"
check "500: 1612 and 500 ($(result ServerError))" test "$(result ServerError)" = "1612:500"
check "an error answer leaves the old target" test "$(cat "$dl/NotFound.bin")$(cat "$dl/ServerError.bin")" = "oldold"
check "a transfer cut off halfway fails ($(result Cut))" test "$(result Cut)" = "12030:200"
check "and leaves no target" test ! -e "$dl/Cut.bin"
check "fetched again, it arrives whole ($(result CutAgain))" test "$(result CutAgain)" = "0:200"
check "the second transfer is the whole file" same payload.bin CutAgain.bin
check "an existing target without flags: success ($(result Present))" test "$(result Present)" = "0:200"
check "with no request made" e2e_not dl_requested 'present\.bin'
check "a target newer than the server's file: success ($(result Newer))" test "$(result Newer)" = "0:200"
check "without a transfer" test "$(cat "$dl/Newer.bin")" = old
echo "  unparsable: $(result Unparsable), refused: $(result Refused), loop: $(result Loop), larger: $(result Larger), truncated: $(result Truncated)"
check "an address that does not parse: its error, no request ($(result Unparsable))" test "$(result Unparsable)" = "12006:0"
check "a host that refuses: 12029 ($(result Refused))" test "$(result Refused)" = "12029:0"
check "a redirect loop ends after ten redirections ($(result Loop))" test "$(result Loop)" = "12156:302"
check "a response larger than announced: what was announced arrives ($(result Larger))" test "$(result Larger)" = "0:200"
check "and nothing of the excess" cmp -s <(head -c 150000 "$www/payload.bin") "$dl/Larger.bin"
check "a truncated response is refused ($(result Truncated))" test "$(result Truncated)" = "12030:200"
check "the truncated download left the old target" test "$(cat "$dl/Truncated.bin")" = old
for name in Unparsable Loop; do check "$name: no target" test ! -e "$dl/$name.bin"; done
check "no temporary file is left" no_temp
check "every download is traced with its result and status" e2e_log_has '\|VLS:A0053\|[^|]*\|http://127\.0\.0\.1:[0-9]+/status/404\|C:\\dl\\NotFound\.bin\|1612\|404'

# A downloaded program whose signature check fails is deleted and never runs.
signed="  { type = \"download_file\", name = \"Signed\", Address = 'http://127.0.0.1:$DL_HTTP/files/probe.exe', TargetFile = 'C:\\\\dl\\\\probe.exe', DownloadFlags = 0x41 },
  { type = \"run_program\", name = \"RecordSigned\", program = '$probe', wait = true, arguments = 'write \"C:\\\\dl\\\\Signed.txt\" <LastExitCode>' },
  { type = \"run_program\", name = \"RunDownloaded\", program = 'C:\\\\dl\\\\probe.exe', wait = true, arguments = 'write \"C:\\\\dl\\\\ran.txt\" ran' },"
project '{7B1E4C20-3D5A-4E6B-8F90-A1B2C3D4E503}' E2EDownloadsSigned "$signed" | e2e_build "$E2E_DIR/signed"
E2E_LOG_GLOB='E2EDownloadsSigned-*.log'
e2e_run "$E2E_DIR/signed/out/Setup.exe" /q2
check "the unsigned program is refused with TRUST_E_NOSIGNATURE (LastExitCode $(result Signed))" test "$(result Signed)" = 2148204800
check "it was downloaded" dl_requested 'probe\.exe'
check "the refused file is deleted" test ! -e "$dl/probe.exe"
check "and never ran" test ! -e "$dl/ran.txt"
check "the check is traced" e2e_log_has '\|VLS:I0070\|[^|]*\|C:\\dl\\probe\.exe\|'
check "and the refusal" e2e_log_has '\|VLS:A0054\|[^|]*\|C:\\dl\\probe\.exe'

# A slow transfer: the progress window's Cancel ends it.
slow="  { type = \"download_file\", name = \"Slow\", Address = 'http://127.0.0.1:$DL_HTTP/slow/big.bin', TargetFile = 'C:\\\\dl\\\\Slow.bin', DownloadFlags = 0x40 },
  { type = \"run_program\", name = \"RecordSlow\", program = '$probe', wait = true, arguments = 'write \"C:\\\\dl\\\\Slow.txt\" <LastExitCode>' },"
project '{7B1E4C20-3D5A-4E6B-8F90-A1B2C3D4E504}' E2EDownloadsSlow "$slow" | e2e_build "$E2E_DIR/slow"
E2E_LOG_GLOB='E2EDownloadsSlow-*.log'
e2e_start "$E2E_DIR/slow/out/Setup.exe" /q1
check "the download shows its progress window" ui wait "E2E Downloads" 257 60000
ui_shot download-progress
sleep 1
ui click "E2E Downloads" 257 2
e2e_finish
check "the cancelled run ends (exit code $E2E_EXIT)" test "$E2E_EXIT" -eq 0
check "the download ends with 1223 ($(result Slow))" test "$(result Slow)" = 1223
check "nothing of it stays" test ! -e "$dl/Slow.bin"
check "no temporary file is left after Cancel" no_temp
e2e_end
