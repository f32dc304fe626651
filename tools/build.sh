#!/usr/bin/env bash
# Configures and builds everything into ${VEL_BUILD_DIR:-build}: the Windows
# build (mingw), then the native package builder in its native/ folder, which
# takes the Windows runtime programs that packages carry from the first.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
build=${VEL_BUILD_DIR:-build}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
        -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j"$(nproc)"
native=$build/native
if [ ! -f "$native/build.ninja" ]; then
  cmake -S . -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DVEL_RUNTIME_DIR="$(cd "$build" && pwd)/bin" >/dev/null
fi
cmake --build "$native" -j"$(nproc)"
