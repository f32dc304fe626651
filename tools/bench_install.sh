#!/usr/bin/env bash
# Benchmark of a silent installation and removal with our Setup.exe next to an
# NSIS installer (Debian's makensis, solid LZMA) of the same payload, both run
# under Wine in the same prefix:
#   demo   the demo product's files
#   small  5,000 files of 1 to 16 KiB in 50 folders (tools/bench_payloads.sh)
#   large  4 files of 75 MB (shared libraries, about 14 % random; tools/bench_payloads.sh)
# Setup.exe installs with /q2 and is removed with the cached setup program that
# its uninstall entry names ("/remove /q2"); the NSIS installer runs with /S and
# its uninstaller with /S in place (_?=). Prints the median wall time of each
# step over RUNS runs, the ratios ours / NSIS (below 1: ours is faster) and the
# peak resident memory of each program (the Wine process, as the kernel counts it).
# Usage: tools/bench_install.sh [SMALL_COUNT] [RUNS]      (defaults 5000, 5)
# VEL_BENCH_PAYLOADS picks the payloads (default "demo small large"); VEL_THREADS
# (for the setup's thread pools) is passed on to the programs measured.
# Needs a build (tools/build.sh; VEL_BUILD_DIR as for tools/velbuild), makensis and
# GNU time; runs under xvfb-run when there is no display.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${DISPLAY:-}" ] && [ -z "${VEL_BENCH_DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  VEL_BENCH_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@"
fi
count=${1:-5000}
runs=${2:-5}
. "$root/tools/bench_payloads.sh"
ensure_makensis
[ -x /usr/bin/time ] || { echo "bench: GNU time is missing (apt-get install time)" >&2; exit 1; }

build=${VEL_BUILD_DIR:-build}
case $build in /*) ;; *) build=$root/$build ;; esac
work=$(mktemp -d)
export VEL_WINEPREFIX=$work/prefix
export WINEPREFIX=$VEL_WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
WINE=/usr/lib/wine/wine64
cleanup() {
  /usr/lib/wine/wineserver64 -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# The prefix is made once; its server stays up, as on a machine in use.
"$build/wine-run" cmd.exe /c exit 0 >/dev/null 2>&1

windows_path() { local p=$1; printf 'Z:%s' "${p//\//\\}"; }

# Runs a Windows program; prints "seconds peak_kib" and fails with its exit code.
measure() {
  local out code=0
  out=$(mktemp)
  /usr/bin/time -o "$out" -f '%e %M' "$WINE" "$@" </dev/null >/dev/null 2>&1 || code=$?
  cat "$out"
  rm -f "$out"
  return "$code"
}

# Waits until no cleanup helper of the benchmark's prefix runs.
helper_gone() {
  local pid tries
  for ((tries = 0; tries < 300; tries++)); do
    local running=
    for pid in $(pgrep -f VelDel.exe); do
      if { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX"; then running=1; fi
    done
    [ -z "$running" ] && return 0
    sleep 0.1
  done
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.0f", k / 1024 }'; }

write_projects() {  # DIR NAME
  local d=$1 name=$2 n
  case $name in demo) n=1 ;; small) n=2 ;; *) n=3 ;; esac
  write_bench_project "$d" "$name" 6 "$n"
  # The 64-bit stub: this Wine runs no 32-bit programs. A folder without blanks,
  # since /D= must not be quoted and Wine quotes an argument with blanks.
  cat >"$d/bench.nsi" <<NSI
Target amd64-unicode
Name "Bench $name"
OutFile "nsis-setup.exe"
SetCompressor /SOLID lzma
RequestExecutionLevel user
InstallDir "C:\\BenchNSIS_$name"
Section
  SetOutPath "\$INSTDIR"
  File /r "payload\\*.*"
  WriteUninstaller "\$INSTDIR\\uninst.exe"
SectionEnd
Section "Uninstall"
  RMDir /r "\$INSTDIR"
SectionEnd
NSI
}

# The cached setup program that our uninstall entry names.
cached_setup() {  # DISPLAYNAME
  "$WINE" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null | tr -d '\r' |
    awk -v name="$1" '
      /^HKEY_/ { key = $0; quiet = ""; shown = 0 }
      $1 == "DisplayName" && index($0, name) { shown = 1 }
      $1 == "QuietUninstallString" { sub(/^[^"]*"/, ""); sub(/".*$/, ""); quiet = $0 }
      shown && quiet != "" { print quiet; exit }'
}

printf '%-6s %6s %7s | %8s %8s %6s | %8s %8s %6s | %8s %8s\n' payload files MiB \
  vel_in_s nsis_in_s ratio vel_rm_s nsis_rm_s ratio vel_MiB nsis_MiB
for name in ${VEL_BENCH_PAYLOADS:-demo small large}; do
  d=$work/$name
  mkdir -p "$d/payload"
  case $name in
    demo) cp -r "$root/examples/demo/payload/." "$d/payload/"
          cp "$root/examples/demo/generated/DemoTool.exe" "$root/examples/demo/generated/sample.bin" "$d/payload/"
          files=$(find "$d/payload" -type f | wc -l) ;;
    small) files=$(make_small "$d/payload" "$count") ;;
    large) files=$(make_large "$d/payload") ;;
  esac
  write_projects "$d" "$name"
  payload=$(du -sb "$d/payload" | cut -f1)
  (cd "$d" && "$root/tools/velbuild" -q project.toml -o vel/Setup.exe)
  (cd "$d" && makensis -V1 bench.nsi >/dev/null)
  nsis_dir="C:\\BenchNSIS_$name"
  : >"$d/times"
  for _ in $(seq "$runs"); do
    read -r vi vim < <(measure "$(windows_path "$d/vel/Setup.exe")" /q2) || { echo "bench: our install failed" >&2; exit 1; }
    cached=$(cached_setup "Bench $name")
    [ -n "$cached" ] || { echo "bench: no uninstall entry after our install" >&2; exit 1; }
    read -r vr vrm < <(measure "$cached" /remove /q2) || { echo "bench: our removal failed" >&2; exit 1; }
    # The cleanup helper finishes the removal after the setup has ended (it
    # waits 2 s for it); the next installation would wait for it: not timed.
    helper_gone
    read -r ni nim < <(measure "$(windows_path "$d/nsis-setup.exe")" /S) || { echo "bench: NSIS install failed" >&2; exit 1; }
    read -r nr nrm < <(measure "$nsis_dir\\uninst.exe" /S "_?=$nsis_dir") || { echo "bench: NSIS removal failed" >&2; exit 1; }
    "$WINE" cmd.exe /c rmdir /s /q "$nsis_dir" >/dev/null 2>&1 || true
    echo "$vi $ni $vr $nr $vim $nim $vrm $nrm" >>"$d/times"
  done
  col() { awk -v c="$1" '{ print $c }' "$d/times" | median; }
  vi=$(col 1); ni=$(col 2); vr=$(col 3); nr=$(col 4)
  vpeak=$(awk '{ m = $5 > $7 ? $5 : $7; if (m > p) p = m } END { print p }' "$d/times")
  npeak=$(awk '{ m = $6 > $8 ? $6 : $8; if (m > p) p = m } END { print p }' "$d/times")
  printf '%-6s %6s %7.1f | %8s %8s %6s | %8s %8s %6s | %8s %8s\n' "$name" "$files" \
    "$(awk -v b="$payload" 'BEGIN { print b / 1048576 }')" "$vi" "$ni" "$(ratio "$vi" "$ni")" \
    "$vr" "$nr" "$(ratio "$vr" "$nr")" "$(mib "$vpeak")" "$(mib "$npeak")"
  rm -rf "$d"
done
echo "median of $runs runs; ratio: ours / NSIS (below 1: ours is faster); MiB: peak resident memory of the Wine process"
echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
