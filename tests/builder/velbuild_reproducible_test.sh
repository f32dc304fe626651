#!/usr/bin/env bash
# Two builds of the same project and files give the same bytes, wherever the
# files lie and whatever their times, when SOURCE_DATE_EPOCH is the same; a
# package code that the project does not give follows from the inputs.
# Usage: velbuild_reproducible_test.sh BUILD_DIR
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
export VEL_BUILD_DIR=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/../support/shell_checks.sh"
build() {  # build PROJECT OUTPUT [VAR=VALUE...] [-- VELBUILD ARGUMENTS...]: the builder's exit code
  local project=$1 output=$2 environment=()
  shift 2
  while [ $# -gt 0 ] && [ "$1" != -- ]; do environment+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  env "${environment[@]}" "$root/tools/velbuild" -q "$project" -o "$output" "$@" >"$work/build.out" 2>&1 ||
    { cat "$work/build.out"; return 1; }
}
code_of() { "$root/tools/velbuild" inspect "$1" | sed -n 's/^.*PackageCode = "\({[^}]*}\)".*$/\1/p' | head -n 1; }

# The demo in two folders: one copy keeps its times, the other is all dated
# later and differently (as a checkout on another machine would be).
cp -rL "$root/examples/demo" "$work/a"
cp -rL "$root/examples/demo" "$work/b"
find "$work/b" -exec touch -d '2031-02-03 04:05:06' {} +
touch -d '2032-01-01' "$work/b/readme.txt"
epoch=SOURCE_DATE_EPOCH=1767225600
check "first build" build "$work/a/project.toml" "$work/out-a/Setup.exe" "$epoch"
check "second build" build "$work/b/project.toml" "$work/out-b/Setup.exe" "$epoch"
check "same bytes from different folders and file times" cmp "$work/out-a/Setup.exe" "$work/out-b/Setup.exe"
check "a third build in the same place is the same again" build "$work/a/project.toml" "$work/out-c/Setup.exe" "$epoch"
check "same bytes again" cmp "$work/out-a/Setup.exe" "$work/out-c/Setup.exe"
check "another epoch" build "$work/a/project.toml" "$work/out-d/Setup.exe" SOURCE_DATE_EPOCH=1767225601
check "another epoch gives other bytes" bash -c "! cmp -s '$work/out-a/Setup.exe' '$work/out-d/Setup.exe'"
"$root/tools/velbuild" inspect "$work/out-b/Setup.exe" >"$work/inspect.out" 2>&1
check "the package still verifies" grep -qF '(verified)' "$work/inspect.out"

# Signed with the same key, the builds stay the same: the signing time is the epoch.
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 7 \
  -subj "/CN=Vel Reproducible Test" -addext "extendedKeyUsage=codeSigning" >/dev/null 2>&1
signing=(--sign-cert "$work/cert.pem" --sign-key "$work/key.pem")
check "first signed build" build "$work/a/project.toml" "$work/sig-a/Setup.exe" "$epoch" -- "${signing[@]}"
check "second signed build" build "$work/b/project.toml" "$work/sig-b/Setup.exe" "$epoch" -- "${signing[@]}"
check "signed builds give the same bytes" cmp "$work/sig-a/Setup.exe" "$work/sig-b/Setup.exe"
check "and differ from the unsigned one" bash -c "! cmp -s '$work/sig-a/Setup.exe' '$work/out-a/Setup.exe'"

# A key with a password, in a PKCS#12 file: the password comes from the
# environment variable that --sign-pass-env names; a wrong one writes nothing.
openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" -out "$work/both.p12" \
  -passout pass:p12-secret >/dev/null 2>&1
p12=(--sign-pkcs12 "$work/both.p12" --sign-pass-env TEST_P12_PASSWORD)
check "signed with a PKCS#12 key" build "$work/a/project.toml" "$work/sig-p/Setup.exe" TEST_P12_PASSWORD=p12-secret -- "${p12[@]}"
check "the PKCS#12 signature verifies" bash -c "osslsigncode verify -CAfile '$work/cert.pem' -in '$work/sig-p/Setup.exe' >/dev/null 2>&1"
check "a wrong key password fails the build" bash -c "! TEST_P12_PASSWORD=wrong '$root/tools/velbuild' -q '$work/a/project.toml' -o '$work/sig-w/Setup.exe' ${p12[*]} >/dev/null 2>&1"
check "a wrong key password leaves nothing" test -z "$(ls -A "$work/sig-w" 2>/dev/null)"

# Without SOURCE_DATE_EPOCH the newest input's time stands for the build's:
# copies with the same times give the same bytes.
cp -a "$work/b" "$work/b2"
check "build without an epoch" build "$work/b/project.toml" "$work/out-e/Setup.exe"
check "build of the copy without an epoch" build "$work/b2/project.toml" "$work/out-f/Setup.exe"
check "same bytes without an epoch" cmp "$work/out-e/Setup.exe" "$work/out-f/Setup.exe"

# A project without a package code: the code is derived from the inputs, so
# it stays with the same inputs and changes when a file changes.
mkdir -p "$work/p/files"
printf 'one\n' >"$work/p/files/a.txt"
cat >"$work/p/project.toml" <<'TOML'
[product]
name = "Derived"
version = "1.0"
publisher = "Example"
product_code = "{44444444-5555-6666-7777-888888888888}"
default_folder = "<ProgramFilesFolder>\\Derived"
languages = [1033]
[[components]]
name = "Core"
folder = "<INSTALLDIR>"
[[components.files]]
source = "files/*"
TOML
cp -a "$work/p" "$work/q"
touch -d '2033-01-01' "$work/q/files/a.txt"
check "derived code, first" build "$work/p/project.toml" "$work/p/out/Setup.exe" "$epoch"
check "derived code, second" build "$work/q/project.toml" "$work/q/out/Setup.exe" "$epoch"
first=$(code_of "$work/p/out/Setup.exe")
check "a package code is derived" test -n "$first"
check "the derived code is a name-based GUID" bash -c "[[ '$first' =~ ^\{[0-9A-F]{8}-[0-9A-F]{4}-5[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\}$ ]]"
check "same inputs, same derived code and bytes" cmp "$work/p/out/Setup.exe" "$work/q/out/Setup.exe"
printf 'two\n' >"$work/q/files/a.txt"
check "derived code, changed file" build "$work/q/project.toml" "$work/q/out2/Setup.exe" "$epoch"
check "a changed file changes the derived code" test "$(code_of "$work/q/out2/Setup.exe")" != "$first"

# A SOURCE_DATE_EPOCH that is not a number of seconds is refused.
SOURCE_DATE_EPOCH=yesterday "$root/tools/velbuild" -q "$work/p/project.toml" -o "$work/p/bad/Setup.exe" >"$work/bad.out" 2>&1
check "a bad epoch exits with 1" test $? -eq 1
check "a bad epoch is named" grep -qF 'SOURCE_DATE_EPOCH must be' "$work/bad.out"
check "a bad epoch writes nothing" test ! -e "$work/p/bad/Setup.exe"

checks_end
