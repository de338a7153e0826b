#!/usr/bin/env bash
# Takes pictures of the first-run setup window and of the settings window, section by
# section, with sample settings on a virtual X server (Xvfb).
#   scripts/windows-screenshot.sh [OUT_FOLDER]
# OUT_FOLDER defaults to window-shots in the current folder; it receives setup-1.png,
# setup-2.png (the top and the end of the setup page) and settings-N.png (one per section).
set -euo pipefail
out=${1:-window-shots}
case "$out" in /*) ;; *) out="$PWD/$out" ;; esac
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

BUILD_DIR=${TARVELLO_BUILD_DIR:-build/release}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVELLO_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD_DIR" --target tarvello_windows_screenshot

runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
chmod 700 "$runtime"
XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x800x24" \
  "$BUILD_DIR/tests/tarvello_windows_screenshot" "$out"
