#!/usr/bin/env bash
# The seeded mutation run of the demo package: a few hundred mutants (byte
# flips and overwrites in the archive, the resource section and the PE
# headers, truncations, and forged archives whose digests are right), run
# one after the other in this prefix by e2e_mutants.exe. Each must end with
# a documented exit code after writing its log, and leave either the
# complete product or nothing of it; the machine is as it was at the end.
# VEL_MUTATION_SEED, VEL_MUTANTS and VEL_MUTANT_FIRST replay a reported
# failure (the same package, seed and count give the same mutants; the run
# starts at mutant FIRST).
source "$(dirname "$0")/e2e.sh"
e2e_begin "$@"

seed=${VEL_MUTATION_SEED:-0x5EED1212}
count=${VEL_MUTANTS:-250}
cp -r "$E2E_REPO/examples/demo" "$E2E_DIR/demo"
e2e_build "$E2E_DIR/demo"

e2e_snapshot before
mkdir -p "$WINEPREFIX/drive_c/mutants"
programs='C:\Program Files\Vel Demo'
menu='C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Vel Demo'
uninstall='HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\{6F1C2A9E-3B7D-4E52-9A1F-0C8D2E4B7A31}'
E2E_OUTPUT=$E2E_DIR/mutants.out
E2E_EXIT=0
timeout 3000 "$E2E_WINE" "$E2E_BUILD/tests/e2e_mutants.exe" "$(e2e_winpath "$E2E_DIR/demo/out/Setup.exe")" "$seed" \
  "$count" 'C:\mutants' VelDemo "$programs" "$uninstall" 'Software\Example Software\Vel Demo' "$menu" ${VEL_MUTANT_FIRST:-} \
  </dev/null >"$E2E_OUTPUT" 2>&1 || E2E_EXIT=$?
tail -n 3 "$E2E_OUTPUT"
grep -a 'FAILED' -A1 "$E2E_OUTPUT" | head -n 40
check "every mutant ends documented, complete or without a trace (seed $seed, $count mutants)" test "$E2E_EXIT" -eq 0
check "the reference installation ran" grep -aq '^reference: ' "$E2E_OUTPUT"
cp "$WINEPREFIX/drive_c/mutants"/failed-* "$E2E_DIR/" 2>/dev/null
rm -rf "$WINEPREFIX/drive_c/mutants"
e2e_snapshot after
e2e_allow 'file:C:\users\*\Temp\VelDemo*.log' 'file:C:\users\*\Temp\mutant*.log' 'file:C:\mutants\'
check "nothing of the product is left on the machine" e2e_compare before after
e2e_end
