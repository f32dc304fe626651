#!/usr/bin/env bash
# The native builder and VelBuild.exe under Wine write the same bytes for the
# same project and files with the same SOURCE_DATE_EPOCH: the demo (its files
# dated before the epoch, to the nanosecond, so their own times reach the
# package), the benchmark payloads in a smaller size (dated now, so brought
# back to the epoch), and an enciphered package in volumes. On a difference
# the first differing offset and what inspect shows of both are printed.
# Usage: velbuild_identity_test.sh BUILD_DIR [SMALL_COUNT] [LARGE_BYTES]
#   (defaults 600 small files and 4 large files of 4 MB; tools/bench_payloads.sh)
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
export VEL_BUILD_DIR=$1
small_count=${2:-600}
large_bytes=${3:-4000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/../support/shell_checks.sh"
source "$root/tools/bench_payloads.sh"
export SOURCE_DATE_EPOCH=1767225600

build_both() {  # build_both NAME DIR: DIR/project.toml by both builders into $work/out/NAME/{native,wine}
  local name=$1 dir=$2 builder
  for builder in native wine; do
    (cd "$dir" && VEL_BUILDER=$builder "$root/tools/velbuild" -q project.toml -o "$work/out/$name/$builder/Setup.exe") \
      >"$work/$name.$builder.log" 2>&1 || { echo "  the $builder build of $name failed:"; cat "$work/$name.$builder.log"; return 1; }
  done
}

# What inspect shows of both packages where it differs (each read in its own
# folder, so that their paths do not differ).
show_inspect() {  # show_inspect NATIVE_FOLDER WINE_FOLDER
  (cd "$1" && "$root/tools/velbuild" inspect Setup.exe) >"$work/inspect.native" 2>&1
  (cd "$2" && "$root/tools/velbuild" inspect Setup.exe) >"$work/inspect.wine" 2>&1
  echo "  inspect, native (-) against Wine (+):"
  diff -u "$work/inspect.native" "$work/inspect.wine" | head -80 | sed 's/^/    /'
  cmp -s "$work/inspect.native" "$work/inspect.wine" && echo "    (inspect shows the same for both)"
}

same_bytes() {  # same_bytes NAME: every file the two builds wrote is the same
  local native=$work/out/$1/native wine=$work/out/$1/wine file message offset
  [ "$(ls -A "$native")" = "$(ls -A "$wine")" ] ||
    { echo "  native wrote: $(ls -A "$native" | tr '\n' ' '); Wine wrote: $(ls -A "$wine" | tr '\n' ' ')"; return 1; }
  for file in $(ls -A "$native"); do
    message=$(cmp "$native/$file" "$wine/$file" 2>&1) && continue
    offset=$(sed -n 's/.* differ: byte \([0-9]*\),.*/\1/p' <<<"$message")
    if [ -n "$offset" ]; then
      offset=$((offset - 1))
      printf '  %s: first difference at offset %d (0x%X); %s bytes native, %s bytes Wine\n' "$file" "$offset" "$offset" \
        "$(stat -c %s "$native/$file")" "$(stat -c %s "$wine/$file")"
    else
      echo "  $file: $message"
    fi
    show_inspect "$native" "$wine"
    return 1
  done
}

# The demo, every file dated before the epoch with a fraction of a second.
cp -rL "$root/examples/demo" "$work/demo"
find "$work/demo" -exec touch -d '2025-03-04 05:06:07.123456789' {} +
touch -d '2024-11-12 13:14:15.987654321' "$work/demo/readme.txt" "$work/demo/generated/DemoTool.exe"
check "the demo builds both ways" build_both demo "$work/demo"
check "the demo's packages are the same" same_bytes demo

# The benchmark payloads, smaller, as tools/bench_builder.sh builds them.
mkdir -p "$work/small" "$work/large"
make_small "$work/small/payload" "$small_count" >/dev/null
write_bench_project "$work/small" small 6 4
check "the small files build both ways" build_both small "$work/small"
check "the small files' packages are the same" same_bytes small
make_large "$work/large/payload" "$large_bytes" >/dev/null
write_bench_project "$work/large" large 6 5
check "the large files build both ways" build_both large "$work/large"
check "the large files' packages are the same" same_bytes large

# Enciphered, in volumes beside Setup.exe.
mkdir -p "$work/volumes/files/sub"
head -c 300000 "$work/large/payload/library0.so" >"$work/volumes/files/part.bin"
printf 'text\r\n' >"$work/volumes/files/sub/a.txt"
cat >"$work/volumes/project.toml" <<'TOML'
[product]
name = "Identity"
version = "1.0"
publisher = "Example"
product_code = "{55555555-6666-7777-8888-999999999999}"
default_folder = "<ProgramFilesFolder>\\Identity"
languages = [1033]
[[components]]
name = "Core"
folder = "<INSTALLDIR>"
[[components.files]]
source = "files/**"
[archive]
format = "lzma"
password_env = "IDENTITY_TEST_PASSWORD"
volume_size = "128K"
TOML
export IDENTITY_TEST_PASSWORD=same-for-both
check "the volumes build both ways" build_both volumes "$work/volumes"
check "the volumes are there" test -s "$work/out/volumes/native/Disk0002.vez"
check "the volumes are the same" same_bytes volumes

checks_end
