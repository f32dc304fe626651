#!/usr/bin/env bash
# Benchmark of the setup archive reader: copies a few hundred MB of this
# machine's own files (from /usr/lib and /usr/share) into a temporary folder,
# writes an archive of each format from them and prints the reader's
# decoding and extraction speed next to that of zlib and liblzma alone.
#
#   VEL_BUILD_DIR=build-x bash tools/bench_archive.sh [MB] [level] [rounds]
set -euo pipefail
cd "$(dirname "$0")/.."
megabytes=${1:-300}
level=${2:-6}
rounds=${3:-3}
build=${VEL_BUILD_DIR:-build}
if [ ! -f "$build/build.ninja" ]; then
  bash tools/build.sh >/dev/null
fi
if ! cmake --build "$build" --target bench_archive >/dev/null; then
  echo "bench_archive: the target bench_archive does not build (tools/bench must be part of the build)" >&2
  exit 1
fi
program=$build/bin/bench_archive.exe

work=$(mktemp -d /tmp/vel-bench-archive.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/source" "$work/out"
# Regular files below 32 MB, in a shuffled but repeatable order (libraries,
# data, text and images mixed), until the wanted size is reached.
find /usr/lib /usr/share -xdev -type f -size -32M -readable -printf '%s\t%p\n' 2>/dev/null | sort -t$'\t' -k2 \
  >"$work/all" || true
shuf --random-source=<(yes) "$work/all" |
  awk -F'\t' -v limit=$((megabytes * 1000000)) '{ if (total < limit) { total += $1; print $2 } }' >"$work/picked"
while IFS= read -r file; do cp --parents -- "$file" "$work/source/" 2>/dev/null || true; done <"$work/picked"
echo "bench_archive: $(du -sm "$work/source" | cut -f1) MB of files copied to $work/source"

to_windows() { echo "Z:${1//\//\\}"; }
"$build/wine-run" "$program" "$(to_windows "$work/source")" "$(to_windows "$work/out")" "$level" "$rounds"
