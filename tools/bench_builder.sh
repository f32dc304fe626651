#!/usr/bin/env bash
# Benchmark of the package builder, native (build/native/bin/velbuild) and
# under Wine (VelBuild.exe), next to makensis (Debian's nsis, run natively
# from an equivalent script with solid LZMA) on the same payloads:
#   small  5,000 files of 1 to 16 KiB in 50 folders (tools/bench_payloads.sh)
#   large  4 files of 75 MB (shared libraries, about 14 % random; tools/bench_payloads.sh)
# Prints the median build time of RUNS builds taken in turn (native, Wine,
# makensis, native, ...), the package sizes (the two builders' packages are
# compared byte for byte) and the ratios, with the machine's core count and load.
# Usage: tools/bench_builder.sh [SMALL_COUNT] [LEVEL] [RUNS] [LARGE_BYTES]
#        (defaults 5000, 6, 5 and 75000000 bytes a large file)
# Needs a build (tools/build.sh; VEL_BUILD_DIR as for tools/velbuild) and makensis.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
count=${1:-5000}
level=${2:-6}
runs=${3:-5}
large_bytes=${4:-75000000}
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
# One throw-away run of each starts the Wine server, as a build machine has it running.
for builder in native wine; do VEL_BUILDER=$builder "$root/tools/velbuild" --help >/dev/null 2>&1 || true; done
velbuild() {  # velbuild BUILDER NAME
  (cd "$work/$2" && VEL_BUILDER=$1 "$root/tools/velbuild" -q project.toml -o "$1/Setup.exe")
}

printf '%-6s %6s %7s | %8s %8s %8s | %11s %11s %5s | %6s %7s %6s %6s %7s\n' payload files MiB \
  native_s wine_s nsis_s native_bytes nsis_bytes same nat/ns wine/ns nat/wi size archive
for name in small large; do
  if [ "$name" = small ]; then files=$(make_small "$work/small/payload" "$count"); else files=$(make_large "$work/large/payload" "$large_bytes"); fi
  write_projects "$name"
  payload=$(du -sb "$work/$name/payload" | cut -f1)
  : >"$work/times"
  for _ in $(seq "$runs"); do
    t0=$(now)
    velbuild native "$name"
    t1=$(now)
    velbuild wine "$name"
    t2=$(now)
    (cd "$work/$name" && makensis -V1 bench.nsi >/dev/null)
    t3=$(now)
    echo "$(seconds "$t0" "$t1") $(seconds "$t1" "$t2") $(seconds "$t2" "$t3")" >>"$work/times"
  done
  native_s=$(awk '{ print $1 }' "$work/times" | median)
  wine_s=$(awk '{ print $2 }' "$work/times" | median)
  nsis_s=$(awk '{ print $3 }' "$work/times" | median)
  native=$(size_of "$work/$name/native/Setup.exe")
  nsis=$(size_of "$work/$name/nsis-setup.exe")
  same=no
  cmp -s "$work/$name/native/Setup.exe" "$work/$name/wine/Setup.exe" && same=yes
  printf '%-6s %6s %7.1f | %8s %8s %8s | %11s %11s %5s | %6s %7s %6s %6s %7s\n' "$name" "$files" \
    "$(awk -v b="$payload" 'BEGIN { print b / 1048576 }')" \
    "$native_s" "$wine_s" "$nsis_s" "$native" "$nsis" "$same" \
    "$(ratio "$native_s" "$nsis_s")" "$(ratio "$wine_s" "$nsis_s")" "$(ratio "$native_s" "$wine_s")" \
    "$(ratio "$native" "$nsis")" "$(ratio $((native - runtime_size)) "$nsis")"
  rm -rf "$work/$name"
done
echo "time: median of $runs builds taken in turn; level $level LZMA2"
echo "ratios: nat/ns, wine/ns native or Wine builder time / makensis time; nat/wi native / Wine time;"
echo "        size, archive: native package, and it less the runtime executable, / makensis package"
echo "        (below 1 is better for velbuild)"
echo "same: the native and the Wine builder's packages are the same bytes"
echo "native_bytes: the package with the runtime executable ($runtime_size bytes); makensis' stub is part of nsis_bytes"
echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
