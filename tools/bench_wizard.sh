#!/usr/bin/env bash
# Benchmark of the wizard (not a test): for the demo package and for a
# package whose database holds 10,000 generated variables ("symb" records)
# besides its own, it prints the medians of
#   first page   the start of Setup.exe up to the welcome page drawn
#                (shown, painted, no update region left in it or its controls)
#   Next         pressing Next on the welcome page up to the next page drawn
# as e2e_ui_drive.exe measures them from another program on the same desktop
# (it starts the setup itself and polls every 5 ms). Each run is then
# cancelled, so that every round is a first installation.
#
#   bash tools/bench_wizard.sh [BUILD_DIR] [ROUNDS]
# BUILD_DIR defaults to $VEL_BUILD_DIR or build; ROUNDS (runs per package,
# the median is printed) defaults to 5.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ] && [ -z "${VEL_BENCH_DISPLAY:-}" ]; then
  if ! command -v xvfb-run >/dev/null; then
    echo "bench_wizard: no display and no xvfb-run (Debian's xvfb package)" >&2
    exit 1
  fi
  VEL_BENCH_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@"
fi
build=${1:-${VEL_BUILD_DIR:-build}}
rounds=${2:-5}
case $build in /*) ;; *) build=$PWD/$build ;; esac
export VEL_BUILD_DIR=$build
if [ ! -f "$build/build.ninja" ]; then
  bash tools/build.sh >/dev/null
fi
if ! cmake_log=$(cmake --build "$build" --target Setup VelBuild demo_payload e2e_ui_drive desktop_keeper 2>&1); then
  printf '%s\n' "$cmake_log" >&2
  echo "bench_wizard: Setup, VelBuild or the window driver do not build in $build" >&2
  exit 1
fi
work=$(mktemp -d /tmp/vel-bench-wizard.XXXXXX)
# A prefix of the benchmark's own: the build's shared one serves the unit tests.
export VEL_WINEPREFIX=$work/prefix
runner=$build/wine-run
cleanup() {
  WINEPREFIX=$VEL_WINEPREFIX /usr/lib/wine/wineserver64 -k 2>/dev/null || true
  WINEPREFIX=$VEL_WINEPREFIX /usr/lib/wine/wineserver64 -w 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The driver's steps through the harness's helpers.
e2e_winpath() { local p=$1; printf 'Z:%s' "${p//\//\\}"; }
E2E_WINE=$runner
E2E_BUILD=$build
E2E_DIR=$work
source tests/e2e/ui_helpers.sh

# The project of 10,000 variables: one component, one small file, the
# standard sequences and pages.
mkdir -p "$work/big/payload"
echo "A tiny payload file of the wizard benchmark." >"$work/big/payload/readme.txt"
cat >"$work/big/project.toml" <<'EOF'
[product]
name = "Vel Bench Wizard"
version = "1.0"
publisher = "Example Software Ltd"
product_code = "{5E1A0C3B-7D2F-4B8E-9C61-0000000B3A2D}"
default_folder = "<ProgramFilesFolder>\\Vel Bench Wizard"
languages = [1033]
log_name = "VelBenchWizard"

[wizard]

[[components]]
name = "Main"
folder = "<INSTALLDIR>"

[[components.files]]
source = "payload/readme.txt"
EOF
# Plain records: [[variables]] checks every name against all earlier ones.
awk 'BEGIN { for (i = 1; i <= 10000; i++)
  printf "\n[[records]]\ntype = \"symb\"\nname = \"BenchVar%06d\"\nfields = [0, 0, \"BenchVar%06d\", \"value %06d\", \"\"]\n", i, i, i
}' >>"$work/big/project.toml"

echo "bench_wizard: building the packages"
tools/velbuild -q examples/demo/project.toml -o "$work/demo/Setup.exe" >"$work/demo.log" 2>&1 ||
  { cat "$work/demo.log" >&2; exit 1; }
tools/velbuild -q "$work/big/project.toml" -o "$work/big/Setup.exe" >"$work/big.log" 2>&1 ||
  { cat "$work/big.log" >&2; exit 1; }
# The prefix, its server and desktop, before the first measured start.
"$runner" cmd.exe /c exit 0 </dev/null >/dev/null 2>&1

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Cancels the run on whatever page it shows: Cancel, Yes, then Finish on the
# Cancelled page; waits until the setup has gone.
cancel_run() {
  ui click "" "$UI_NEXT,$UI_CANCEL" "$UI_CANCEL" >/dev/null || true
  ui click "" "$(ui_page box)" "$UI_YES" >/dev/null || true
  ui_on cancelled click "$UI_FINISH" >/dev/null || true
  ui gone "" "$UI_FINISH" 60000 >/dev/null || true
}

# One round: prints "first_ms next_ms". The next page is any other page with
# a Cancel button (the driver waits for a window other than the one pressed).
measure() {
  local package=$1 first next
  # Through a file, not a pipe: the setup that the driver starts inherits its
  # output, and a pipe would stay open until the setup ends.
  "$E2E_WINE" "$build/tests/e2e_ui_drive.exe" launch "" "$(ui_page welcome)" \
    "\"$(e2e_winpath "$package")\" /l:1033" </dev/null >"$work/launch.out" 2>/dev/null || echo -1 >"$work/launch.out"
  first=$(tr -d '\r' <"$work/launch.out" | tail -n 1)
  next=$(ui next "" "$(ui_page welcome)" "$UI_NEXT" "" "$UI_NEXT,$UI_CANCEL") || next=-1
  cancel_run
  echo "$first $next"
}

echo "bench_wizard: $rounds rounds per package (the first, not counted, warms Wine and the file cache)"
printf '%-28s | %14s | %14s\n' package "first page ms" "Next ms"
for name in demo big; do
  measure "$work/$name/Setup.exe" >/dev/null
  firsts=() nexts=()
  for ((r = 0; r < rounds; r++)); do
    read -r f n < <(measure "$work/$name/Setup.exe")
    firsts+=("$f") nexts+=("$n")
  done
  label=$([ $name = demo ] && echo "demo" || echo "10,000 variables")
  printf '%-28s | %14s | %14s\n' "$label" "$(median "${firsts[@]}")" "$(median "${nexts[@]}")"
done
echo "(medians; -1: the page did not come within two minutes)"
