#!/usr/bin/env bash
# Benchmark of the package builder next to makensis (Debian's nsis, run
# natively from an equivalent script with solid LZMA) on the same payloads:
#   small  5,000 files of 1 to 16 KiB in 50 folders (tools/bench_payloads.sh)
#   large  4 files of 75 MB (shared libraries, about 14 % random; tools/bench_payloads.sh)
# Prints the median build time of RUNS builds taken in turn (velbuild, makensis,
# velbuild, ...), the package sizes and their ratios (velbuild / makensis),
# with the machine's core count and load.
# Usage: tools/bench_builder.sh [SMALL_COUNT] [LEVEL] [RUNS]      (defaults 5000, 6, 5)
# Needs a build (tools/build.sh; VEL_BUILD_DIR as for tools/velbuild) and makensis.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
count=${1:-5000}
level=${2:-6}
runs=${3:-5}
. "$root/tools/bench_payloads.sh"
ensure_makensis
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

write_projects() {  # NAME
  local d=$work/$1
  write_bench_project "$d" "$1" "$level" 4
  cat >"$d/bench.nsi" <<NSI
Name "Bench $1"
OutFile "nsis-setup.exe"
SetCompressor /SOLID lzma
RequestExecutionLevel user
InstallDir "\$PROGRAMFILES\\Bench"
Section
  SetOutPath "\$INSTDIR"
  File /r "payload\\*.*"
SectionEnd
NSI
}

now() { date +%s.%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
size_of() { stat -c %s "$1"; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

build=${VEL_BUILD_DIR:-build}
case $build in /*) ;; *) build=$root/$build ;; esac
runtime_size=$(size_of "$build/bin/Setup.exe")
# One throw-away run starts the Wine server, as a build machine has it running.
"$root/tools/velbuild" --help >/dev/null 2>&1 || true

printf '%-6s %6s %9s | %9s %12s %12s | %9s %12s | %7s %7s %7s\n' payload files MiB \
  vel_s vel_bytes vel_archive nsis_s nsis_bytes time size archive
for name in small large; do
  if [ "$name" = small ]; then files=$(make_small "$work/small/payload" "$count"); else files=$(make_large "$work/large/payload"); fi
  write_projects "$name"
  payload=$(du -sb "$work/$name/payload" | cut -f1)
  : >"$work/times"
  for _ in $(seq "$runs"); do
    t0=$(now)
    (cd "$work/$name" && "$root/tools/velbuild" -q project.toml -o vel/Setup.exe)
    t1=$(now)
    (cd "$work/$name" && makensis -V1 bench.nsi >/dev/null)
    t2=$(now)
    echo "$(seconds "$t0" "$t1") $(seconds "$t1" "$t2")" >>"$work/times"
  done
  vel_s=$(awk '{ print $1 }' "$work/times" | median)
  nsis_s=$(awk '{ print $2 }' "$work/times" | median)
  vel=$(size_of "$work/$name/vel/Setup.exe")
  nsis=$(size_of "$work/$name/nsis-setup.exe")
  # The archive alone: the package less the runtime (velbuild) or less the
  # stub and header of an empty NSIS installer.
  vel_archive=$((vel - runtime_size))
  printf '%-6s %6s %9.1f | %9s %12s %12s | %9s %12s | %7s %7s %7s\n' "$name" "$files" \
    "$(awk -v b="$payload" 'BEGIN { print b / 1048576 }')" \
    "$vel_s" "$vel" "$vel_archive" "$nsis_s" "$nsis" \
    "$(ratio "$vel_s" "$nsis_s")" "$(ratio "$vel" "$nsis")" \
    "$(ratio "$vel_archive" "$nsis")"
  rm -rf "$work/$name"
done
echo "time: median of $runs builds; time, size, archive: velbuild / makensis (below 1 is better for velbuild); level $level LZMA2"
echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "vel_archive: the package less the runtime executable ($runtime_size bytes); makensis' stub is part of nsis_bytes"
