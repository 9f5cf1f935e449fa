#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what building and testing TOLVA needs on Debian bookworm. Safe to run again: it
# only asks apt when something is missing.
set -euo pipefail

packages=(
    build-essential cmake pkg-config git
    juce-modules-source juce-tools
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev
    libfreetype-dev libfontconfig-dev libasound2-dev zlib1g-dev libpng-dev libjpeg-dev
    fonts-dejavu-core
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth x11-utils lilv-utils sordi lv2-dev openbox xdotool
    dpkg-dev file desktop-file-utils lintian appstream help2man man-db
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi

echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
