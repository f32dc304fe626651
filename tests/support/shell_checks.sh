# shell_checks.sh: sourced by the shell tests outside the end-to-end harness.
#   check NAME COMMAND...   counts the command's outcome, names a failure
#   has FILE TEXT           true when FILE holds TEXT (shows FILE when not)
#   checks_end              prints the counts; the status is 0 when none failed
passed=0
failed=0
check() {
  local name=$1
  shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $name"; fi
}
has() { grep -qF -- "$2" "$1" || { echo "  '$2' not in $1:"; head -20 "$1"; return 1; }; }
checks_end() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
