# Payloads shared by the benchmarks (sourced, not run):
#   make_small DIR COUNT  copies up to COUNT small files (headers, modules and data of the
#                         installed mingw-w64, CMake, googletest and Wine packages) below DIR
#   make_large DIR        copies a few large files (the mingw-w64 compiler programs) into DIR
# Each prints the number of files it copied.
make_small() {
  local dir=$1 count=$2 n=0 f rel
  mkdir -p "$dir"
  while IFS= read -r f; do
    rel=${f#/}
    mkdir -p "$dir/$(dirname "$rel")"
    cp "$f" "$dir/$rel"
    n=$((n + 1))
    [ "$n" -ge "$count" ] && break
  done < <(find /usr/share/mingw-w64/include /usr/share/cmake-* /usr/src/googletest /usr/share/wine \
             -type f -size -32k 2>/dev/null | LC_ALL=C sort)
  echo "$n"
}

make_large() {
  local dir=$1 n=0 f
  mkdir -p "$dir"
  for f in /usr/lib/gcc/x86_64-w64-mingw32/12-posix/cc1plus /usr/lib/gcc/x86_64-w64-mingw32/12-posix/lto1 \
           /usr/lib/gcc/x86_64-w64-mingw32/12-posix/cc1; do
    [ -f "$f" ] || continue
    cp "$f" "$dir/$(basename "$f").bin"
    n=$((n + 1))
  done
  echo "$n"
}

# Debian's nsis package when makensis is missing (as root, through the ordinary client).
ensure_makensis() {
  if ! command -v makensis >/dev/null; then
    if [ "$(id -u)" = 0 ]; then
      apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends nsis >/dev/null
    fi
    command -v makensis >/dev/null || { echo "bench: makensis is missing (apt-get install nsis)" >&2; return 1; }
  fi
}
