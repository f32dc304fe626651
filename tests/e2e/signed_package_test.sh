#!/usr/bin/env bash
# A package signed with a test certificate (made here with openssl): the
# signature over the whole file verifies (osslsigncode), so does the setup
# program's own signature inside it, the package installs and verifies its
# archive, the cached setup program is that signed program byte for byte and
# removes the product again. A changed byte of the archive breaks the
# whole-file signature.
source "$(dirname "$0")/e2e.sh"
e2e_begin "$@"

code='{5E1C9A37-2B4D-4F80-9C6E-7A3B1D5F2E94}'
keys=$E2E_DIR/keys
mkdir -p "$keys" "$E2E_DIR/pkg"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$keys/key.pem" -out "$keys/cert.pem" -days 7 \
  -subj "/CN=Vel E2E Test Signer" -addext "extendedKeyUsage=codeSigning" >"$keys/openssl.log" 2>&1 ||
  { cat "$keys/openssl.log"; exit 1; }
cp -r "$E2E_SOURCE/payload" "$E2E_DIR/pkg/payload"
# The certificate comes from the project here; the command line's
# --sign-cert/--sign-key do the same.
cat >"$E2E_DIR/pkg/project.toml" <<TOML
[product]
name = "E2E Signed"
version = "1.0"
publisher = "Example"
product_code = "$code"
default_folder = "<ProgramFiles64Folder>\\\\E2E Signed"
languages = [1033]
log_name = "E2ESigned"

[[components]]
name = "Main"
folder = "<INSTALLDIR>"
[[components.files]]
source = "payload/*"

[signing]
certificate = "../keys/cert.pem"
key = "../keys/key.pem"
TOML
e2e_build "$E2E_DIR/pkg"
package=$E2E_DIR/pkg/out/Setup.exe
verify() { osslsigncode verify -CAfile "$keys/cert.pem" -in "$1" >"$E2E_DIR/verify.out" 2>&1; }
check "the whole file's signature verifies" verify "$package"

# The setup program as the installation caches it: the package cut at the
# archive offset, with the checksum and the certificate table entry that the
# locator saved put back and the locator cleared.
u32() { od -An -t u4 -j "$2" -N 4 "$1" | tr -d ' '; }
put_u32() {  # put_u32 FILE OFFSET VALUE
  printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($3 & 255)) $((($3 >> 8) & 255)) $((($3 >> 16) & 255)) $((($3 >> 24) & 255)))" |
    dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}
stub=$E2E_DIR/stub.exe
archive_offset=$(u32 "$package" 52)
head -c "$archive_offset" "$package" >"$stub"
optional=$(($(u32 "$stub" 60) + 24))
put_u32 "$stub" $((optional + 64)) "$(u32 "$package" 40)"
put_u32 "$stub" $((optional + 144)) "$(u32 "$package" 44)"
put_u32 "$stub" $((optional + 148)) "$(u32 "$package" 48)"
dd if=/dev/zero of="$stub" bs=1 seek=36 count=24 conv=notrunc status=none
check "the locator names the setup program's own certificate table" test "$(u32 "$package" 48)" -gt 0
check "the setup program's own signature verifies" verify "$stub"

e2e_run "$package" /q2 /c2
check "the signed package installs, its archive verified" test "$E2E_EXIT" -eq 0
cached=$WINEPREFIX/drive_c/windows/Installer/$code/Setup.exe
check "the cached setup program is the signed program byte for byte" cmp "$cached" "$stub"
check "the cached setup program's signature verifies" verify "$cached"
e2e_run "$cached" /remove /q
check "the cached setup program removes the product" test "$E2E_EXIT" -eq 0

tampered=$E2E_DIR/tampered.exe
cp "$package" "$tampered"
printf 'X' | dd of="$tampered" bs=1 seek=$((archive_offset + 100)) conv=notrunc status=none
check "a changed archive byte breaks the whole file's signature" e2e_not verify "$tampered"
e2e_end
