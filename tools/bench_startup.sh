#!/usr/bin/env bash
# Benchmark of the setup's start-up (not a test): builds three packages whose
# databases hold 100, 10,000 and 100,000 generated variables ("symb" records)
# next to the records every package carries, runs each `Setup.exe /q2`
# several times under the build's Wine and prints the medians of
#   load+index     first trace line up to "database loaded" (0x72006): the
#                  archive opened, "Setup.dat" extracted, read, indexed and
#                  its variables traced
#   first sequence the first sequence's begin (0x7002B) up to the end of the
#                  sequence run at that depth (0x7002C), transfers included
#   whole run      the wall time of the process, Wine's start included
#   cpu            the processor time (user and system) of the process: on a
#                  loaded machine the wall times above include the waits for
#                  a processor, which grow with the run's length
# taken from the trace log's own time stamps, then whether the cost per
# record stays flat from 10,000 to 100,000 records (linear growth), with the
# ratio an n log n cost would show beside it.
#
#   bash tools/bench_startup.sh [BUILD_DIR] [ROUNDS]
# BUILD_DIR defaults to $VEL_BUILD_DIR or build; ROUNDS (runs per package,
# the median is printed) defaults to 5. VEL_BENCH_SIZES overrides the record
# counts ("100 10000 100000").
set -euo pipefail
cd "$(dirname "$0")/.."
# The setup creates its windows even in a quiet run: give Wine a virtual display when there is none.
if [ -z "${DISPLAY:-}" ] && [ -z "${VEL_BENCH_DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  VEL_BENCH_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@"
fi
build=${1:-${VEL_BUILD_DIR:-build}}
rounds=${2:-5}
read -r -a sizes <<<"${VEL_BENCH_SIZES:-100 10000 100000}"
case $build in /*) ;; *) build=$PWD/$build ;; esac
export VEL_BUILD_DIR=$build
if [ ! -f "$build/build.ninja" ]; then
  bash tools/build.sh >/dev/null
fi
if ! cmake_log=$(cmake --build "$build" --target Setup VelBuild 2>&1); then
  printf '%s\n' "$cmake_log" >&2
  echo "bench_startup: Setup and VelBuild do not build in $build" >&2
  exit 1
fi
export VEL_WINEPREFIX=$build/wineprefix
runner=$build/wine-run

work=$(mktemp -d /tmp/vel-bench-startup.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/payload"
echo "A tiny payload file of the start-up benchmark." >"$work/payload/readme.txt"

# One project per size: a product with one component and one small file, the
# standard sequences, and COUNT variables.
write_project() {
  local count=$1 file=$2
  local code
  code=$(printf '{5E1A0C3B-7D2F-4B8E-9C61-%012X}' "$count")
  cat >"$file" <<EOF
[product]
name = "Vel Bench $count"
version = "1.0"
publisher = "Example Software Ltd"
product_code = "$code"
default_folder = "<ProgramFilesFolder>\\\\Vel Bench $count"
languages = [1033]
log_name = "VelBench$count"

[[components]]
name = "Main"
folder = "<INSTALLDIR>"

[[components.files]]
source = "payload/readme.txt"
EOF
  # Written as plain records: [[variables]] checks every name against all
  # earlier ones, which makes the build itself quadratic in their number.
  awk -v n="$count" 'BEGIN {
    for (i = 1; i <= n; i++)
      printf "\n[[records]]\ntype = \"symb\"\nname = \"BenchVar%06d\"\nfields = [0, 0, \"BenchVar%06d\", \"value of bench variable %06d\", \"\"]\n", i, i, i
  }' >>"$file"
}

# A FILETIME (100 ns units) from a trace line: CODE|VLS:X0000|LANG-HHHHHHHHLLLLLLLL|...
stamp() {
  local f=${1#*|}
  f=${f#*|}
  f=${f%%|*}
  echo $((16#${f#*-}))
}

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Runs one package once; prints "load_us read_us sequence_us wall_us exit_code cpu_us".
measure() {
  local package=$1 marker log code=0 t0 t1 times cpu_us
  marker=$(mktemp "$work/marker.XXXXXX")
  times=$(mktemp "$work/times.XXXXXX")
  t0=$(date +%s%N)
  /usr/bin/time -o "$times" -f '%U %S' "$runner" "$package" /q2 </dev/null >/dev/null 2>&1 || code=$?
  t1=$(date +%s%N)
  cpu_us=$(awk '{ printf "%d", ($1 + $2) * 1000000 }' "$times")
  rm -f "$times"
  # The log is written in the temporary folder (and moved to its final name when a run completes).
  log=$(find "$VEL_WINEPREFIX"/drive_c/users -name '*.log' -newer "$marker" -type f 2>/dev/null |
        xargs -r ls -t 2>/dev/null | head -n 1 || true)
  rm -f "$marker"
  if [ -z "$log" ]; then
    echo "bench_startup: $package wrote no trace log (exit code $code)" >&2
    return 1
  fi
  local first extracted loaded begin depth end
  first=$(grep -a -m1 -E '^[0-9A-F]{8}\|VLS:' "$log" || true)
  extracted=$(grep -a -m1 '^00074005|' "$log" || true)
  loaded=$(grep -a -m1 '^00072006|' "$log" || true)
  begin=$(grep -a -m1 '^0007002B|' "$log" || true)
  if [ -z "$first" ] || [ -z "$extracted" ] || [ -z "$loaded" ]; then
    echo "bench_startup: $log has no \"database loaded\" line (exit code $code)" >&2
    return 1
  fi
  local load_us read_us seq_us=-1
  load_us=$((($(stamp "$loaded") - $(stamp "$first")) / 10))
  read_us=$((($(stamp "$loaded") - $(stamp "$extracted")) / 10))
  if [ -n "$begin" ]; then
    # The begin line ends in "|NAME|DEPTH"; the run at that depth ends in "|NAME|DEPTH|RESULT".
    depth=${begin##*|}
    depth=${depth%$'\r'}
    end=$(grep -a -E "^0007002C\|.*\|$depth\|-?[0-9]+"$'\r?$' "$log" | head -n 1 || true)
    [ -n "$end" ] && seq_us=$((($(stamp "$end") - $(stamp "$begin")) / 10))
  fi
  # Keep the log of the last round of each size for a look afterwards.
  cp "$log" "$package.last.log"
  rm -f "$log"
  echo "$load_us $read_us $seq_us $(((t1 - t0) / 1000)) $code $cpu_us"
}

ms() { awk -v us="$1" 'BEGIN { if (us < 0) print "-"; else printf "%.1f", us / 1000 }'; }

echo "bench_startup: build $build, $rounds runs per package, sizes ${sizes[*]}"
[ -x /usr/bin/time ] || { echo "bench_startup: GNU time is missing (apt-get install time)" >&2; exit 1; }
declare -A load_med read_med seq_med wall_med cpu_med codes total
for n in "${sizes[@]}"; do
  dir=$work/p$n
  mkdir -p "$dir"
  ln -s ../payload "$dir/payload"
  write_project "$n" "$dir/project.toml"
  b0=$(date +%s%N)
  if ! tools/velbuild "$dir/project.toml" -o "$dir/Setup.exe" >"$dir/velbuild.log" 2>&1; then
    echo "bench_startup: the package of $n records does not build:" >&2
    cat "$dir/velbuild.log" >&2
    exit 1
  fi
  b1=$(date +%s%N)
  # The builder ends with "PATH: N files (B bytes), R records, package S KiB".
  total[$n]=$(sed -n 's/.*), \([0-9]*\) records, package.*/\1/p' "$dir/velbuild.log" | head -n 1)
  echo "  $n generated records: ${total[$n]:-?} records in the database, $(stat -c %s "$dir/Setup.exe") bytes," \
       "built in $(((b1 - b0) / 1000000)) ms"
  # One run first that is not counted: it warms the file cache and Wine.
  measure "$dir/Setup.exe" >/dev/null
  loads=() reads=() seqs=() walls=() exits=() cpus=()
  for ((r = 0; r < rounds; r++)); do
    read -r l d s w c u < <(measure "$dir/Setup.exe")
    loads+=("$l") reads+=("$d") seqs+=("$s") walls+=("$w") exits+=("$c") cpus+=("$u")
  done
  cpu_med[$n]=$(median "${cpus[@]}")
  load_med[$n]=$(median "${loads[@]}")
  read_med[$n]=$(median "${reads[@]}")
  seq_med[$n]=$(median "${seqs[@]}")
  wall_med[$n]=$(median "${walls[@]}")
  codes[$n]=$(printf '%s\n' "${exits[@]}" | sort -u | paste -sd, -)
  cp "$dir/Setup.exe.last.log" "/tmp/vel-bench-startup-$n.log" 2>/dev/null || true
done

per_1000() { awk -v us="$1" -v n="$2" 'BEGIN { printf "%.3f", us / n }'; }  # us / n == ms per 1000
echo
printf '%8s | %13s | %17s | %12s | %8s | %19s | %13s | %s\n' records "load+index ms" "first sequence ms" \
  "whole run ms" "cpu ms" "ms per 1000 records" "(read+index)" "exit codes"
echo "---------+---------------+-------------------+--------------+----------+---------------------+---------------+-----------"
for n in "${sizes[@]}"; do
  printf '%8s | %13s | %17s | %12s | %8s | %19s | %13s | %s\n' "$n" "$(ms "${load_med[$n]}")" \
    "$(ms "${seq_med[$n]}")" "$(ms "${wall_med[$n]}")" "$(ms "${cpu_med[$n]}")" "$(per_1000 "${load_med[$n]}" "$n")" \
    "$(ms "${read_med[$n]}")" "${codes[$n]}"
done
echo "(medians of $rounds runs. records: the generated \"symb\" records, besides the package's own."
echo " load+index: first trace line to \"database loaded\"; (read+index): \"Setup.dat\" extracted to loaded."
echo " ms per 1000 records: load+index per 1000 generated records. Last log of each size: /tmp/vel-bench-startup-N.log)"

# Linear growth: the per-record cost of the largest size against the one
# before it (a ratio at or below 1 is no faster than linear; the fixed
# start-up cost makes it fall), and the cost of each extra record between the
# sizes, from which the fixed cost cancels.
count=${#sizes[@]}
if [ "$count" -ge 2 ]; then
  a=${sizes[count - 3 < 0 ? 0 : count - 3]} b=${sizes[count - 2]} c=${sizes[count - 1]}
  awk -v la="${load_med[$a]}" -v lb="${load_med[$b]}" -v lc="${load_med[$c]}" \
      -v sb="${seq_med[$b]}" -v sc="${seq_med[$c]}" -v ra="${read_med[$a]}" -v rb="${read_med[$b]}" -v rc="${read_med[$c]}" \
      -v ua="${cpu_med[$a]}" -v ub="${cpu_med[$b]}" -v uc="${cpu_med[$c]}" -v a="$a" -v b="$b" -v c="$c" 'BEGIN {
    ratio = (lc / c) / (lb / b)
    nlogn = log(c) / log(b)  # the ratio an n log n cost would show
    verdict = ratio <= 1.05 ? "grows no faster than linearly" : \
      (ratio <= nlogn * 1.1 ? "FASTER THAN LINEAR, within n log n" : "FASTER THAN n log n")
    printf "per-record load+index cost, %d over %d: ratio %.2f (n log n: %.2f) -> %s\n", c, b, ratio, nlogn, verdict
    printf "per-record first sequence cost, %d over %d: ratio %.2f\n", c, b, (sc / c) / (sb / b)
    if (a != b) {
      low = (lb - la) / (b - a); high = (lc - lb) / (c - b)
      printf "cost of each extra record: %.2f us (%d..%d), %.2f us (%d..%d), ratio %.2f\n", low, a, b, high, b, c,
        (low > 0 ? high / low : 0)
      low = (rb - ra) / (b - a); high = (rc - rb) / (c - b)
      printf "  of which read+index:     %.2f us (%d..%d), %.2f us (%d..%d), ratio %.2f\n", low, a, b, high, b, c,
        (low > 0 ? high / low : 0)
      low = (ub - ua) / (b - a); high = (uc - ub) / (c - b)
      printf "processor time of each extra record (whole run): %.2f us (%d..%d), %.2f us (%d..%d), ratio %.2f\n", \
        low, a, b, high, b, c, (low > 0 ? high / low : 0)
    }
  }'
fi
echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
WINEPREFIX=$VEL_WINEPREFIX /usr/lib/wine/wineserver64 -k 2>/dev/null || true
