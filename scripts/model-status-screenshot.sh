#!/usr/bin/env bash
# Takes a picture of the model status block of the settings and setup windows in each of its
# states (checking, offer, offer message, failed download, download running, installed) on a
# virtual X server (Xvfb). The manifest comes from a loopback server with a key made for the run.
#   scripts/model-status-screenshot.sh [OUT_FOLDER]
# OUT_FOLDER defaults to model-shots in the current folder; it receives model-1-checking.png
# to model-6-installed.png.
set -euo pipefail
out=${1:-model-shots}
case "$out" in /*) ;; *) out="$PWD/$out" ;; esac
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

BUILD_DIR=${TARVELLO_BUILD_DIR:-build/release}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVELLO_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD_DIR" --target tarvello_model_status_screenshot

runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
chmod 700 "$runtime"
XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x800x24" \
  "$BUILD_DIR/tests/tarvello_model_status_screenshot" "$out"
