#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it; arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

BUILD_DIR=${TARVELLO_BUILD_DIR:-build/release}
LAUNCHER=()
if command -v ccache >/dev/null 2>&1; then LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVELLO_BUILD_TESTS=OFF -DTARVELLO_BUILD_BENCH=OFF \
  "${LAUNCHER[@]}"
cmake --build "$BUILD_DIR" --target tarvello
exec "$BUILD_DIR/TarvelloApp/tarvello" "$@"
