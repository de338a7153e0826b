#!/usr/bin/env bash
# Installs every Debian 12 package that building, testing and running Tarvello needs.
# Safe to run again: only missing packages are installed.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache
  libsqlite3-dev libicu-dev nlohmann-json3-dev zlib1g-dev libssl-dev
  libcurl4-openssl-dev libopenblas-dev libpoppler-cpp-dev
  qt6-base-dev qt6-qpa-plugins libqt6svg6 libqt6dbus6 libqt6test6 qt6-translations-l10n
  libxcb1-dev libxcb-keysyms1-dev libxcb-res0-dev libxcb-xfixes0-dev libxkbcommon-dev libxkbcommon-x11-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth xdotool dbus openbox antiword unzip fonts-dejavu-core fonts-noto-cjk
  clang libclang-rt-14-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
