#!/usr/bin/env bash
# Adds wine's 32-bit side between the two halves of the wine tests: Debian's wine32:i386, with the i386
# architecture, as the README and kovra's error box tell a player to. That changes the machine (a
# foreign architecture, some shared packages upgraded), so it happens only when CI is set or
# KOVRA_INSTALL_WINE32=1 asks for it; otherwise the 32-bit cases are skipped.
# Exits 0 when wine32 is there (already, or now), 77 (skipped) when it is missing and may not be added.
set -euo pipefail

installed() { dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q "install ok installed"; }

if ! command -v wine >/dev/null; then
    echo "wine32: wine is not installed (tools/setup.sh installs it): skipped"
    exit 77
fi
if installed; then
    echo "wine32: wine32:i386 is installed already: the 32-bit cases run on it"
    exit 0
fi
if [[ -z ${CI:-} && ${KOVRA_INSTALL_WINE32:-} != 1 ]]; then
    echo "wine32: wine32:i386 is not installed, and adding it changes this machine: the 32-bit cases are" \
        "skipped. KOVRA_INSTALL_WINE32=1 ./test.sh (or CI=1) lets the tests add it."
    exit 77
fi

sudo=()
if [[ $(id -u) -ne 0 ]]; then
    command -v sudo >/dev/null || { echo "wine32: not root and no sudo: cannot add wine32" >&2; exit 1; }
    sudo=(sudo -n)
fi
export DEBIAN_FRONTEND=noninteractive
start=$(date +%s)
echo "wine32: adding the i386 architecture and wine32:i386"
"${sudo[@]}" dpkg --add-architecture i386
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq wine32:i386 >/dev/null
installed || { echo "wine32: wine32:i386 is still not installed" >&2; exit 1; }
echo "wine32: wine32:i386 installed in $(($(date +%s) - start)) s"
