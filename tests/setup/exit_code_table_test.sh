#!/usr/bin/env bash
# Every exit code the setup can end with (setup/exit_codes.h) is in the
# deployment table of docs/deployment.md and mapped in the demo's winget
# manifest, and neither names a code the setup does not have.
# Usage: exit_code_table_test.sh SOURCE_DIR
set -u
root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
header=$root/setup/exit_codes.h
table=$root/docs/deployment.md
manifest=$root/examples/demo/winget/Example.VelDemo.yaml
source "$(dirname "$0")/../support/shell_checks.sh"

# "kExitName = VALUE," with VALUE decimal or hexadecimal; 0xFFFFFFFF is -1.
codes=$(sed -n 's/^ *kExit[A-Za-z]* *= *\([0-9A-Fa-fxu]*\),.*$/\1/p' "$header" | while read -r v; do
  v=$((${v%u}))
  [ "$v" -ge 2147483648 ] && v=$((v - 4294967296))
  echo "$v"
done | sort -n)
check "the header lists the codes" test "$(printf '%s\n' "$codes" | wc -l)" -gt 10
# The table's first column.
rows=$(sed -n 's/^| \(-\{0,1\}[0-9][0-9]*\) |.*$/\1/p' "$table" | sort -n)
returns=$(sed -n 's/^ *- InstallerReturnCode: *\(-\{0,1\}[0-9][0-9]*\) *$/\1/p' "$manifest" | sort -n)
success=$(awk '/InstallerSuccessCodes:/ { on = 1; next } on && /^ *- / { print $2; next } on { exit }' "$manifest" | sort -n)
for code in $codes; do
  check "exit code $code is in the deployment table" grep -qx -- "$code" <<<"$rows"
  if [ "$code" = 0 ]; then
    check "exit code 0 is the manifest's success code" grep -qx 0 <<<"$success"
  else
    check "exit code $code is mapped in the winget manifest" grep -qx -- "$code" <<<"$returns"
  fi
done
for code in $rows $returns $success; do
  check "code $code of the documents is an exit code of the setup" grep -qx -- "$code" <<<"$codes"
done
# The responses winget knows (manifest schema 1.6.0).
known='packageInUse packageInUseByApplication installInProgress fileInUse missingDependency diskFull
insufficientMemory invalidParameter noNetwork contactSupport rebootRequiredToFinish rebootRequiredForInstall
rebootInitiated cancelledByUser alreadyInstalled downgrade blockedByPolicy systemNotSupported custom'
for response in $(sed -n 's/^ *ReturnResponse: *\([A-Za-z]*\) *$/\1/p' "$manifest"); do
  check "ReturnResponse $response is one winget knows" grep -qw -- "$response" <<<"$known"
done
# The table's winget column agrees with the manifest.
while IFS='|' read -r _ code _ _ response _; do
  code=${code// /}; response=${response// /}
  case $code in '' | *[!0-9-]* | *-*-*) continue ;; esac
  [ "$code" = 0 ] && continue
  check "the table's winget response of $code is the manifest's" \
    grep -qx -- "$response" <<<"$(awk -v c="$code" '$2 == "InstallerReturnCode:" { hit = ($3 == c); next } hit && $1 == "ReturnResponse:" { print $2; exit }' "$manifest")"
done <"$table"
checks_end
