#!/usr/bin/env bash
# Builds the portable runtime (the .cpp files of tools/portable_files.txt
# under runtime/) with the host g++ and runs natively the tests written for
# both platforms (tests/runtime/portable_*_test.cpp) and those of the
# portable files whose tests need no Windows.
# Usage: native_runtime_test.sh [WORK_DIR]   (default: a temporary folder)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
work=${1:-}
if [ -z "$work" ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work"
cxx=${CXX_NATIVE:-g++}
flags=(-std=c++20 -O1 -Wall -Wextra -Werror -I"$root" -pthread)

sources=()
while IFS= read -r line; do
  file=${line%%#*}
  file=${file//[[:space:]]/}
  case "$file" in runtime/*.cpp) sources+=("$file") ;; esac
done <tools/portable_files.txt
sources+=(tests/runtime/portable_*_test.cpp)
for name in char_class format path_checks string_compare string_parts trace_catalogue utf16; do
  sources+=("tests/runtime/${name}_test.cpp")
done

# GoogleTest: Debian's native library, else built from the source the
# googletest package installs.
gtest=()
if [ -f /usr/lib/x86_64-linux-gnu/libgtest.a ] && [ -f /usr/lib/x86_64-linux-gnu/libgtest_main.a ]; then
  gtest=(-lgtest_main -lgtest)
else
  src=/usr/src/googletest/googletest
  if [ ! -f "$work/gtest.a" ]; then
    "$cxx" -std=c++20 -O1 -I"$src/include" -I"$src" -pthread -c "$src/src/gtest-all.cc" -o "$work/gtest-all.o"
    "$cxx" -std=c++20 -O1 -I"$src/include" -I"$src" -pthread -c "$src/src/gtest_main.cc" -o "$work/gtest_main.o"
    ar rcs "$work/gtest.a" "$work/gtest-all.o" "$work/gtest_main.o"
  fi
  flags+=(-I"$src/include")
  gtest=("$work/gtest.a")
fi

"$cxx" "${flags[@]}" "${sources[@]}" "${gtest[@]}" -o "$work/portable_runtime_tests"
"$work/portable_runtime_tests" --gtest_brief=1
