#!/usr/bin/env bash
# Configures and builds everything into ${VEL_BUILD_DIR:-build}.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
build=${VEL_BUILD_DIR:-build}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
        -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j"$(nproc)"
