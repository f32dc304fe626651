#!/usr/bin/env bash
# The layering check on made-up trees: each case builds a small tree of
# folders with README rules, includes and CMake links, and says whether the
# check must pass and, if not, what its message must name.
set -uo pipefail
check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# A base tree: low <- mid <- top, each folder's code including what it may.
base() {
  local t=$1
  mkdir -p "$t/low" "$t/mid/sub" "$t/top" "$t/tests"
  printf 'Low.\n\nMay use: the Windows API only.\n' >"$t/low/README.md"
  printf 'Mid.\n\nMay use: `low/` (its\nlists), plain words\n\nThe top may use it.\n' >"$t/mid/README.md"
  printf 'Top.\n\nMay use: low, mid.\n' >"$t/top/README.md"
  printf '#include "low/a.h"\n#include <windows.h>\n' >"$t/mid/sub/b.cpp"
  printf '#include "mid/b.h"\n#include "low/a.h"\n' >"$t/top/c.cpp"
  printf 'vel_library(mid DEPS low)\n' >"$t/mid/CMakeLists.txt"
  printf 'vel_library(top DEPS mid\n  low)\n' >"$t/top/CMakeLists.txt"
  # tests/ has no rule: it may include everything.
  printf '#include "top/c.h"\n' >"$t/tests/t.cpp"
}

# CASE NAME, EXPECTED (pass/fail), TEXT the message must hold, then a setup command.
run_case() {
  local name=$1 expected=$2 text=$3
  shift 3
  local t=$work/$name out code=0
  base "$t"
  (cd "$t" && eval "$*")
  out=$(bash "$check" "$t" 2>&1) || code=$?
  if [ "$expected" = pass ] && [ "$code" != 0 ]; then
    echo "FAIL $name: expected a pass, got: $out"; failures=$((failures + 1))
  elif [ "$expected" = fail ] && { [ "$code" = 0 ] || ! grep -qF -- "$text" <<<"$out"; }; then
    echo "FAIL $name: expected a failure naming '$text', got ($code): $out"; failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

run_case clean pass '' true
run_case upward_include fail 'low/d.cpp:2 includes top/' \
  "printf '#include \"low/x.h\"\n#include \"top/c.h\"\n' >low/d.cpp"
run_case include_in_header_at_depth fail 'mid/sub/deep/e.h:1 includes top/' \
  "mkdir -p mid/sub/deep && printf '  #  include \"top/c.h\"\n' >mid/sub/deep/e.h"
run_case angle_include fail 'includes mid/' "printf '#include <mid/b.h>\n' >low/f.cpp"
run_case word_in_parentheses_allows_nothing fail 'includes top/' \
  "printf '#include \"top/c.h\"\n' >mid/g.cpp"
run_case cmake_link fail 'low/CMakeLists.txt:3 links mid' \
  "printf 'vel_library(low)\ntarget_link_libraries(low PUBLIC\n  mid kernel32)\n' >low/CMakeLists.txt"
run_case cmake_comment_ignored pass '' \
  "printf 'vel_library(low) # not top\n' >low/CMakeLists.txt"
run_case cycle fail 'form a cycle' "printf 'Low.\n\nMay use: top.\n' >low/README.md"
run_case new_folder_read pass '' \
  "mkdir -p ext && printf 'May use: low, mid.\n' >ext/README.md && printf '#include \"mid/b.h\"\n' >ext/h.cpp && sed -i 's/low, mid./low, mid, ext./' top/README.md"
run_case new_folder_checked fail 'ext/h.cpp:1 includes top/' \
  "mkdir -p ext && printf 'May use: low.\n' >ext/README.md && printf '#include \"top/c.h\"\n' >ext/h.cpp"

run_case library_without_rule fail 'ext/ builds a library but its README.md has no' \
  "mkdir -p ext && printf 'Ext.\n' >ext/README.md && printf 'vel_library(ext DEPS low)\n' >ext/CMakeLists.txt"

[ "$failures" = 0 ] || { echo "$failures case(s) failed"; exit 1; }
