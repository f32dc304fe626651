#!/usr/bin/env bash
# Installs the build and test prerequisites on a Debian 12 machine (also the
# host compiler and libraries of the native package builder) and builds the
# static mingw liblzma from Debian's xz-utils source package.
# Idempotent: packages already present and a cached liblzma build are reused.
# The cache lives outside the source tree: $VEL_DEPS_DIR (default ~/.cache/velsetup-deps).
set -euo pipefail

DEPS_DIR=${VEL_DEPS_DIR:-$HOME/.cache/velsetup-deps}
LZMA_PREFIX=$DEPS_DIR/liblzma
PACKAGES=(g++-mingw-w64-x86-64 gcc-mingw-w64-x86-64 mingw-w64-tools wine64 xvfb xauth
          libz-mingw-w64-dev libtomlplusplus-dev googletest cmake ninja-build
          dpkg-dev make xz-utils imagemagick osslsigncode openssl
          python3 python3-pyftpdlib
          g++ zlib1g-dev liblzma-dev libssl-dev)

as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "deps: installing ${missing[*]}"
  as_root apt-get update -qq
  DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if [ -f "$LZMA_PREFIX/lib/liblzma.a" ] && [ -f "$LZMA_PREFIX/include/lzma.h" ]; then
  exit 0
fi

echo "deps: building liblzma for mingw from Debian's xz-utils source"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A private apt state with deb-src stanzas derived from the machine's own Debian
# sources, so the machine's apt configuration is left untouched.
apt_dir=$work/apt
mkdir -p "$apt_dir/parts" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
src=/etc/apt/sources.list.d/debian.sources
if [ -f "$src" ]; then
  sed -e 's/^Types:.*/Types: deb-src/' "$src" > "$apt_dir/parts/src.sources"
else
  grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' > "$apt_dir/parts/src.list"
fi
apt_opts=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt_dir/parts"
          -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache"
          -o Debug::NoLocking=1)
apt-get "${apt_opts[@]}" update -qq
(cd "$work" && apt-get "${apt_opts[@]}" source -qq --download-only xz-utils >/dev/null)
dsc=$(ls "$work"/xz-utils_*.dsc | head -n1)
(cd "$work" && dpkg-source -x --no-check "$dsc" xz-src >/dev/null)
mkdir -p "$work/build"
(cd "$work/build" && ../xz-src/configure -q --host=x86_64-w64-mingw32 --prefix="$LZMA_PREFIX" \
   --enable-static --disable-shared --enable-threads=vista --disable-xz --disable-xzdec \
   --disable-lzmadec --disable-lzmainfo --disable-lzma-links --disable-scripts --disable-doc \
   --disable-nls >/dev/null)
make -s -C "$work/build/src/liblzma" -j"$(nproc)" install >/dev/null
echo "deps: liblzma installed in $LZMA_PREFIX"
