#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the program and the tests need,
# where they are missing, then configures the build folder.
set -euo pipefail

PACKAGES=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev libjpeg62-turbo-dev libcups2-dev libdeflate-dev libfontconfig-dev libxcb1-dev libxcb-xinput-dev
    libwayland-dev
    googletest libgtest-dev
    fonts-dejavu-core fonts-dejavu-extra fonts-liberation
    xvfb openbox xdotool wmctrl x11-utils x11-xserver-utils imagemagick
    at-spi2-core python3-pyatspi
    xfwm4 kwin-x11 kwin-wayland kwin-style-breeze mutter dbus-daemon weston xwayland qt6-wayland tint2 xfce4-panel iproute2
    cups-daemon cups-client cups-bsd cups-filters cups-ipp-utils perl python3 poppler-utils libjpeg-turbo-progs
    ghostscript dbus-daemon
    clang libclang-rt-14-dev valgrind
    libxcb-damage0-dev libxcb-shm0-dev
    desktop-file-utils appstream dpkg-dev libglib2.0-bin lintian man-db
    wine wine64 gcc-mingw-w64-x86-64 gcc-mingw-w64-i686
)

missing=()
for package in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done

if ((${#missing[@]})); then
    echo "setup: installing ${missing[*]}"
    sudo=""
    [[ $(id -u) -eq 0 ]] || sudo="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
