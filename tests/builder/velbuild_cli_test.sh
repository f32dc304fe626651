#!/usr/bin/env bash
# The package builder as a Linux shell or CI pipeline calls it: the wrapper
# script builds the demo product with the real runtime, inspect lists what the
# package holds, and bad input gives its message and exit code.
# Usage: velbuild_cli_test.sh BUILD_DIR
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
export VEL_BUILD_DIR=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/../support/shell_checks.sh"

cd "$root"
tools/velbuild examples/demo/project.toml -o "$work/out/Setup.exe" >"$work/build.out" 2>"$work/build.err"
check "build exits with 0" test $? -eq 0
check "build reports the files" has "$work/build.out" "5 files"
check "Setup.exe written" test -s "$work/out/Setup.exe"
check "nothing else in the output folder" test "$(ls -A "$work/out")" = "Setup.exe"
check "no progress when the output is not a terminal" bash -c "! grep -q 'files scanned' '$work/build.out' '$work/build.err'"
check "nothing on standard error when the output is not a terminal" test ! -s "$work/build.err"

# On a terminal (script gives the builder one): the progress line and a summary; -q keeps it quiet.
if command -v script >/dev/null; then
  script -qec "tools/velbuild examples/demo/project.toml -o '$work/tty/Setup.exe'" /dev/null >"$work/tty.out" 2>&1
  check "a terminal shows the progress" has "$work/tty.out" "5 files scanned, compressed"
  check "a terminal shows the whole total compressed" grep -q " (100%)" "$work/tty.out"
  check "a terminal shows the summary" has "$work/tty.out" "built in "
  script -qec "tools/velbuild -q examples/demo/project.toml -o '$work/tty/Setup.exe'" /dev/null >"$work/ttyq.out" 2>&1
  check "-q shows nothing on a terminal" bash -c "! grep -qE 'files scanned|built in|records' '$work/ttyq.out'"
fi

tools/velbuild inspect "$work/out/Setup.exe" >"$work/inspect.out" 2>"$work/inspect.err"
check "inspect exits with 0" test $? -eq 0
for line in 'locator: vl11' '(verified)' 'entry 0xFFFFFFFFFFFF0002 Setup.dat' 'entry 0xFFFFFFFFFFFF0006 Setup.ico' \
            'entry 0xFFFFFFFFFFFF0011 Readme.txt' 'file "generated\\DemoTool.exe"' 'product version 2.1.0.0, file version 2.1.0.5' \
            'ProductName = "Vel Demo"' 'PackageCode = "{A3E5D1C7-82B4-4F6A-B0D9-5E7C3A1F2B48}"' 'icon: group icon 1' \
            'resource container (type 15, id 1): rlzm' 'type 6 id 65 language 1031: "Abbrechen"' 'record inst' \
            'record cmp9' 'Name = "Documentation"' 'Title = "Program files", 1031: "Programmdateien"' \
            'Name = "LicenseKey"' 'Value = *HIDDEN*' 'TargetName = "settings.ini"' 'Target = 0xF44AA7426D1F86F2 (aseq "Wizard.Install")' 'Condition = "VlsRunMode = 2"' ; do
  check "inspect shows $line" has "$work/inspect.out" "$line"
done
check "inspect shows the record count" grep -qE '^  records [0-9]+, stored files 0$' "$work/inspect.out"
# The demo's shortcut, registry values, INI value and environment variable, and its uninstall entry.
for line in 'record shct' 'LinkTarget = "<INSTALLDIR>\\bin\\DemoTool.exe"' 'record regk' 'Name = "_Reg' 'record regv' \
            'ItemName = "LicenseKey"' 'record iniv' 'IniSection = "Paths"' 'record evar' 'ItemName = "VELDEMO_HOME"' \
            'ProductFlags = 268435459 (0x10000003)' 'DisplayIcon=<VelProductFolder>\\Setup.exe'; do
  check "inspect shows $line" has "$work/inspect.out" "$line"
done
check "inspect never shows a hidden value" bash -c "! grep -q DEMO-0000-0000 '$work/inspect.out'"

# A broken project: message with file, line and column on standard error, exit code 1, no output.
mkdir -p "$work/bad"
printf '[product]\nname = "X"\nverison = "1.0"\n' >"$work/bad/project.toml"
(cd "$work" && "$root/tools/velbuild" bad/project.toml -o bad/out/Setup.exe) >"$work/bad.out" 2>"$work/bad.err"
check "bad project exits with 1" test $? -eq 1
check "bad project names file, line and column" has "$work/bad.err" "bad/project.toml:3:1: unknown key 'verison' in [product]"
check "bad project writes nothing" test ! -e "$work/bad/out/Setup.exe"
tools/velbuild --no-such-option >"$work/usage.out" 2>"$work/usage.err"
check "unknown option exits with 2" test $? -eq 2
check "unknown option is named" has "$work/usage.err" "unknown option --no-such-option"

# An enciphered package in volumes: the password comes from the environment,
# inspect reads it with VEL_PASSWORD and refuses it without.
mkdir -p "$work/pw/files"
head -c 300000 /dev/urandom >"$work/pw/files/noise.bin"
echo "text" >"$work/pw/files/a.txt"
cat >"$work/pw/project.toml" <<'TOML'
[product]
name = "Secret"
version = "1.0"
publisher = "Example"
product_code = "{22222222-3333-4444-5555-666666666666}"
default_folder = "<ProgramFilesFolder>\\Secret"
languages = [1033]
[[components]]
name = "Core"
folder = "<INSTALLDIR>"
[[components.files]]
source = "files/*"
[archive]
format = "lzma"
password_env = "CLI_TEST_PASSWORD"
volume_size = "128K"
TOML
(cd "$work/pw" && CLI_TEST_PASSWORD=let-me-in "$root/tools/velbuild" -q project.toml -o out/Setup.exe) >"$work/pw.out" 2>"$work/pw.err"
check "enciphered build exits with 0" test $? -eq 0
check "volumes beside Setup.exe" test -s "$work/pw/out/Disk0002.vez"
(cd "$work/pw" && "$root/tools/velbuild" inspect out/Setup.exe) >"$work/pwi.out" 2>"$work/pwi.err"
check "inspect without the password exits with 1" test $? -eq 1
check "inspect without the password says so" has "$work/pwi.err" "a password is needed or wrong"
(cd "$work/pw" && VEL_PASSWORD=let-me-in "$root/tools/velbuild" inspect out/Setup.exe) >"$work/pwi.out" 2>"$work/pwi.err"
check "inspect with the password exits with 0" test $? -eq 0
check "inspect shows the masked password flag" has "$work/pwi.out" "(password, masked)"
check "inspect shows the second volume" has "$work/pwi.out" "volume 1: out/Disk0002.vez"
check "inspect never prints the password" bash -c "! grep -q let-me-in '$work/pwi.out'"
(cd "$work/pw" && "$root/tools/velbuild" -q project.toml -o out2/Setup.exe) >"$work/pw2.out" 2>"$work/pw2.err"
check "unset password variable exits with 1" test $? -eq 1
check "unset password variable is named" has "$work/pw2.err" "environment variable 'CLI_TEST_PASSWORD' (archive.password_env) is not set"

# An output that is one of the build's own inputs is refused and left as it was.
cp "$work/pw/project.toml" "$work/pw/project.keep"
cp "$work/pw/files/a.txt" "$work/pw/a.keep"
# A name that differs only in case reaches the same file on Windows only; the
# native builder follows a link to the file it names.
targets=(project.toml files/a.txt)
if [ "${VEL_BUILDER:-native}" = wine ]; then
  targets+=(FILES/A.TXT)
else
  ln -s files/a.txt "$work/pw/alias.txt"
  targets+=(alias.txt)
fi
for target in "${targets[@]}"; do
  (cd "$work/pw" && CLI_TEST_PASSWORD=let-me-in "$root/tools/velbuild" -q project.toml -o "$target") >"$work/clash.out" 2>"$work/clash.err"
  check "-o $target exits with 1" test $? -eq 1
  check "-o $target is refused" has "$work/clash.err" "; choose another output"
done
check "the project file is untouched" cmp -s "$work/pw/project.toml" "$work/pw/project.keep"
check "the payload file is untouched" cmp -s "$work/pw/files/a.txt" "$work/pw/a.keep"

# The French example: its texts go into the resource container under 1036,
# beside the built-in ones it leaves alone.
tools/velbuild -q examples/french/project.toml -o "$work/fr/Setup.exe" >"$work/fr.out" 2>&1
check "the French example builds" test $? -eq 0
tools/velbuild inspect "$work/fr/Setup.exe" >"$work/fri.out" 2>&1
check "the French question is in the container" has "$work/fri.out" "type 6 id 264 language 1036: \"L'installation de %s"
check "the product's own message is in the container" has "$work/fri.out" 'type 6 id 5000 language 1036: "Merci'
check "the built-in German texts stay" has "$work/fri.out" 'type 6 id 65 language 1031: "Abbrechen"'

# A [signing] table needs a certificate and its key, or a PKCS#12 file.
printf '[signing]\ncertificate = "c.pem"\n' >>"$work/pw/project.toml"
(cd "$work/pw" && CLI_TEST_PASSWORD=let-me-in "$root/tools/velbuild" -q project.toml -o out3/Setup.exe) >"$work/sig.out" 2>&1
check "a certificate without its key exits with 1" test $? -eq 1
check "a certificate without its key is named" has "$work/sig.out" "[signing] needs 'certificate' and 'key', or 'pkcs12'"

# The sequence example of docs/project-format.md builds as it stands.
mkdir -p "$work/doc"
{
  printf '[product]\nname = "Doc"\nversion = "1.0"\npublisher = "Example"\n'
  printf 'product_code = "{33333333-4444-5555-6666-777777777777}"\ndefault_folder = "<ProgramFilesFolder>\\\\Doc"\nlanguages = [1033, 1031]\n'
  # The first TOML block after the heading of [[sequences]], without its [product] lines.
  awk '/^## `\[\[sequences\]\]`/ { section = 1 } section && /^```toml$/ { inside = 1; next }
       inside && /^```$/ { exit } inside && !/^\[product\]$/ && !/^# \.\.\.$/ { print }' docs/project-format.md
  printf '[[components]]\nname = "Documentation"\nfolder = "<INSTALLDIR>"\n'
} >"$work/doc/project.toml"
tools/velbuild -q "$work/doc/project.toml" -o "$work/doc/out/Setup.exe" >"$work/doc.out" 2>"$work/doc.err"
check "the documented sequences build" test $? -eq 0
check "the documented sequences reach the package" has "$work/doc/project.toml" 'sequence = "InstallSteps"'
tools/velbuild inspect "$work/doc/out/Setup.exe" >"$work/doci.out" 2>&1
check "inspect shows the documented jump" has "$work/doci.out" 'record a006'
check "inspect shows the documented transfer's target" has "$work/doci.out" '(aseq "InstallSteps")'

checks_end
