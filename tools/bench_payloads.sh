# Payloads shared by the benchmarks (sourced, not run):
#   make_small DIR COUNT  copies up to COUNT small files (headers, modules and data of the
#                         installed mingw-w64, CMake, googletest and Wine packages) below DIR
#   make_large DIR        copies a few large files (the mingw-w64 compiler programs) into DIR
# Each prints the number of files it copied.
#   write_bench_project DIR NAME LEVEL DIGIT
#                         writes DIR/project.toml: product "Bench NAME" with every file of
#                         DIR/payload in one component, LZMA2 at LEVEL; DIGIT (0-9) tells the
#                         product codes of the payloads apart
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

write_bench_project() {
  local d=$1 name=$2 level=$3 n=$4
  cat >"$d/project.toml" <<TOML
[product]
name = "Bench $name"
version = "1.0"
publisher = "Bench"
product_code = "{0B0B0B0B-1111-2222-3333-44444444444$n}"
package_code = "{0B0B0B0B-5555-6666-7777-88888888888$n}"
default_folder = "<ProgramFiles64Folder>\\\\Bench $name"
languages = [1033]
[[components]]
name = "All"
folder = "<INSTALLDIR>"
[[components.files]]
source = "payload/**"
[archive]
format = "lzma2"
level = $level
TOML
}
