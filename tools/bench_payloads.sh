# Payloads shared by the benchmarks (sourced, not run), generated from a fixed
# seed so that every run and every machine measures the same bytes:
#   make_small DIR COUNT  COUNT files (5000 by default) of 1 to 16 KiB in 50 folders below DIR:
#                         text, structured binary and random content in turn
#   make_large DIR [BYTES]
#                         4 files of BYTES (75 MB by default) in DIR: the machine's shared
#                         libraries run together, with about 14 % of their 4 KiB pages random
# Each prints the number of files it wrote.
#   write_bench_project DIR NAME LEVEL DIGIT
#                         writes DIR/project.toml: product "Bench NAME" with every file of
#                         DIR/payload in one component, LZMA2 at LEVEL; DIGIT (0-9) tells the
#                         product codes of the payloads apart
make_small() {
  python3 - "$1" "${2:-5000}" <<'PY'
import os, random, sys
root, count = sys.argv[1], int(sys.argv[2])
rng = random.Random(5000)
words = ("setup install folder archive volume entry record variable registry value shortcut service "
         "component feature option progress rollback journal cancel restart product version").split()
for i in range(count):
    folder = os.path.join(root, "dir%02d" % (i % 50))
    os.makedirs(folder, exist_ok=True)
    size = rng.randint(1024, 16384)
    kind = i % 3
    if kind == 0:
        text = []
        while sum(len(w) + 1 for w in text) < size:
            text.append(rng.choice(words))
        data = " ".join(text).encode()[:size]
    elif kind == 1:
        record = bytes(rng.randrange(8) for _ in range(32))
        data = b"".join(record[:28] + (n).to_bytes(4, "little") for n in range(size // 32 + 1))[:size]
    else:
        data = rng.randbytes(size)
    with open(os.path.join(folder, "file%04d.%s" % (i, ("txt", "bin", "dat")[kind])), "wb") as f:
        f.write(data)
print(count)
PY
}

make_large() {
  python3 - "$1" "${2:-75000000}" <<'PY'
import glob, os, random, sys
root, size = sys.argv[1], int(sys.argv[2])
os.makedirs(root, exist_ok=True)
rng = random.Random(75)
libraries = sorted(p for p in glob.glob("/usr/lib/x86_64-linux-gnu/*.so*") + glob.glob("/usr/lib/wine/x86_64-unix/*.so")
                   if os.path.isfile(p) and not os.path.islink(p))
page = 4096
def pages():
    while True:
        for path in libraries:
            with open(path, "rb") as f:
                while True:
                    block = f.read(page)
                    if not block:
                        break
                    yield rng.randbytes(len(block)) if rng.random() < 0.14 else block
stream = pages()
for n in range(4):
    with open(os.path.join(root, "library%d.so" % n), "wb") as f:
        written = 0
        while written < size:
            block = next(stream)[: size - written]
            f.write(block)
            written += len(block)
print(4)
PY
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
