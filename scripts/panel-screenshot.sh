#!/usr/bin/env bash
# Takes a picture of the launcher panel with sample rows on a virtual X server (Xvfb).
#   scripts/panel-screenshot.sh [OUT.png] [--toast | --failed N] [--select N] [--explain]
# OUT.png defaults to panel.png in the current folder. --toast pictures the action toast
# instead, --failed N a failed toast of a system action (1 an application still running after
# Force Quit, 2 a Trash that stayed full, 3 a tool's error text); --select moves the selection
# down N rows; --explain opens the explanation pane.
set -euo pipefail
out=${1:-panel.png}
shift || true
case "$out" in /*) ;; *) out="$PWD/$out" ;; esac
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

BUILD_DIR=${TARVELLO_BUILD_DIR:-build/release}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVELLO_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD_DIR" --target tarvello_panel_screenshot

runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
chmod 700 "$runtime"
XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x800x24" \
  "$BUILD_DIR/tests/tarvello_panel_screenshot" "$out" "$@"
