#!/usr/bin/env bash
# Compiles every file of tools/portable_files.txt with the host g++ (C++20,
# -Wall -Wextra, warnings are errors): a portable file must build without any
# Windows header, directly or through what it includes. A header is compiled
# as a file that includes only it. Extra arguments go to every g++ call.
# Usage: tools/check_portable.sh [g++ options]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
list=tools/portable_files.txt
cxx=${CXX_NATIVE:-g++}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failures=0
checked=0
while IFS= read -r line; do
  file=${line%%#*}
  file=${file//[[:space:]]/}
  [ -n "$file" ] || continue
  if [ ! -f "$file" ]; then
    echo "portable: $file is listed but missing" >&2
    failures=$((failures + 1))
    continue
  fi
  source=$file
  case "$file" in
    *.h)
      source=$scratch/$(echo "$file" | tr '/' '_').cpp
      printf '#include "%s"\n' "$file" >"$source"
      ;;
  esac
  if ! "$cxx" -std=c++20 -Wall -Wextra -Werror -fsyntax-only -I"$root" "$@" "$source"; then
    echo "portable: $file does not compile natively" >&2
    failures=$((failures + 1))
  fi
  checked=$((checked + 1))
done <"$list"

if [ "$failures" -ne 0 ]; then
  echo "portable: $failures of the listed files failed" >&2
  exit 1
fi
echo "portable: $checked files compile natively"
