#!/usr/bin/env bash
# The containers the builder writes are the same bytes whichever system writes
# them: same_bytes_writer is built natively from the portable files of
# tools/portable_files.txt, run natively and (as built for Windows) under
# Wine, and every file the two write is compared.
# Usage: same_bytes_test.sh WINE_RUN WINDOWS_WRITER WORK_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
wine_run=$1
windows_writer=$2
work=$3
rm -rf "$work"
mkdir -p "$work/native" "$work/windows"
cxx=${CXX_NATIVE:-g++}

sources=()
while IFS= read -r line; do
  file=${line%%#*}
  file=${file//[[:space:]]/}
  case "$file" in runtime/*.cpp | containers/*.cpp) sources+=("$file") ;; esac
done <tools/portable_files.txt
"$cxx" -std=c++20 -O1 -Wall -Wextra -Werror -I"$root" -pthread tests/containers/same_bytes_writer.cpp \
  "${sources[@]}" -lz -llzma -o "$work/same_bytes_writer"

# Both take the Windows writer itself as the executable that carries the archives.
windows_path() { echo "Z:${1//\//\\}"; }
"$work/same_bytes_writer" "$work/native" "$windows_writer"
"$wine_run" "$windows_writer" "$(windows_path "$work/windows")" "$(windows_path "$windows_writer")"

status=0
written=$(cd "$work/native" && ls)
[ "$(cd "$work/windows" && ls)" = "$written" ] || { echo "the two wrote different files" >&2; status=1; }
for file in $written; do
  cmp "$work/native/$file" "$work/windows/$file" || status=1
done
echo "same_bytes: $(echo "$written" | wc -w) files compared"
exit $status
