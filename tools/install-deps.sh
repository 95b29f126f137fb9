#!/usr/bin/env bash
# Installs the Debian packages the build, the instrument and every test need (a test that finds what it needs missing
# skips, which fails the CI run). Safe to run repeatedly.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config ccache git patch
    juce-modules-source
    libflac-dev libvorbis-dev libogg-dev zlib1g-dev libjpeg-dev libpng-dev libcurl4-openssl-dev
    libasound2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev libgl-dev
    libsodium-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    lv2-dev lilv-utils
    xvfb xauth x11-utils python3 fonts-liberation libgl1-mesa-dri libxtst-dev libxfixes-dev
    clang libclang-rt-14-dev
    synthv1-lv2
    ardour gdb
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo_cmd=""
    [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
    $sudo_cmd apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
