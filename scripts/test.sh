#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

BUILD_DIR=${TARVELLO_TEST_BUILD_DIR:-build/test}
LAUNCHER=()
if command -v ccache >/dev/null 2>&1; then LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi

cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARVELLO_SANITIZE=ON \
  -DCMAKE_CXX_FLAGS="-O1" "${LAUNCHER[@]}"
cmake --build "$BUILD_DIR"

# The readers of hostile input (zip, RTF, office XML) under libFuzzer, a short run each.
TARVELLO_FUZZ_SECONDS=${TARVELLO_FUZZ_SECONDS:-20} bash scripts/fuzz.sh

# Tests never touch the real user folders.
sandbox=$(mktemp -d)
trap 'rm -rf "$sandbox"' EXIT
mkdir -p "$sandbox/runtime" "$sandbox/home" && chmod 700 "$sandbox/runtime"
export XDG_RUNTIME_DIR="$sandbox/runtime"
export XDG_DATA_HOME="$sandbox/home/.local/share"
export XDG_CONFIG_HOME="$sandbox/home/.config"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export ASAN_OPTIONS="detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

(cd "$BUILD_DIR" && xvfb-run -a -s "-screen 0 1280x800x24" ctest --output-on-failure)

