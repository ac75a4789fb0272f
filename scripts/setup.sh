#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demonstration need. Safe to run twice:
# it only calls apt-get when something is missing.
set -euo pipefail
PACKAGES=(g++ cmake ninja-build pkg-config qtbase5-dev libqt5serialport5-dev libhidapi-dev
          qttools5-dev-tools qttools5-dev xvfb xauth socat fonts-dejavu-core umockdev libumockdev-dev
          clang libclang-rt-14-dev netcat-openbsd procps python3 dpkg-dev qttranslations5-l10n qt6-translations-l10n libqt5charts5-dev
          qt6-base-dev qt6-charts-dev qt6-serialport-dev qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools libqt6opengl6-dev)
missing=()
for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    echo "Installing: ${missing[*]}"
    $SUDO apt-get update
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
