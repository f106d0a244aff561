#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need.
# Only what is missing is installed; safe to run again.
set -euo pipefail

PACKAGES=(
  # build
  cmake ninja-build ccache g++ clang pkg-config
  # Qt 5 and libraries
  qtbase5-dev qtbase5-dev-tools qttools5-dev qttools5-dev-tools
  libqt5serialport5-dev libqt5serialbus5-dev libqt5svg5-dev qtscript5-dev
  libqt5sql5-sqlite libqcustomplot-dev libssl-dev libxlsxwriter-dev
  libminizip-dev libkf5dnssd-dev fonts-wqy-microhei
  # Qt's own texts (file and message dialogs) in Chinese; libxcb for the
  # window-system query
  qttranslations5-l10n libxcb1-dev
  # the system's font configuration, loaded ahead of the first font
  libfontconfig-dev
  # running under a virtual display
  xvfb xauth x11-utils imagemagick trayer libx11-dev
  # test peers
  openssl socat python3 python3-serial python3-pymodbus python3-serial-asyncio lrzsz
  python3-openpyxl
  avahi-daemon sqlite3 libclang-rt-14-dev
  # zeroconf test: a daemon and a bus of its own in a private network namespace
  avahi-utils dbus iproute2 util-linux
  # host power-off test and demo: a stand-in logind on a private bus
  python3-dbus python3-gi
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
