#!/usr/bin/env bash
# wine's 32-bit side around the two halves of the wine tests. The first half needs wine as Debian
# installs it (64-bit only), the second Debian's wine32:i386 added as the README and kovra's error box
# tell a player to. Both change the machine (a foreign architecture, packages removed or added), so they
# happen only when CI is set or KOVRA_INSTALL_WINE32=1 asks for it; otherwise the cases that the
# machine's layout rules out are skipped.
#   wine32.sh remove   before the first half: takes wine32:i386 and libwine:i386 away where they are
#                      installed. Exits 0 when wine is 64-bit only (already, or now), 77 (skipped) when
#                      it has 32-bit support and may not be changed.
#   wine32.sh          between the halves: adds them. Exits 0 when wine32 is there (already, or now),
#                      77 (skipped) when it is missing and may not be added.
set -euo pipefail

installed() { dpkg-query -W -f='${Status}\n' "$@" 2>/dev/null | grep -q "install ok installed"; }
may_change() { [[ -n ${CI:-} || ${KOVRA_INSTALL_WINE32:-} == 1 ]]; }
as_root() {
    if [[ $(id -u) -eq 0 ]]; then
        DEBIAN_FRONTEND=noninteractive "$@"
    else
        command -v sudo >/dev/null || { echo "wine32: not root and no sudo: cannot change wine" >&2; exit 1; }
        sudo -n env DEBIAN_FRONTEND=noninteractive "$@"
    fi
}

remove_wine32() {
    if ! installed wine32:i386 libwine:i386; then
        echo "wine32: wine is 64-bit only here: the first half runs on it"
        return 0
    fi
    if ! may_change; then
        echo "wine32: wine32:i386 is installed, and taking it away changes this machine: the cases of a" \
            "wine without it are skipped. KOVRA_INSTALL_WINE32=1 ./test.sh (or CI=1) lets the tests take" \
            "it away for the first half and add it back for the second."
        exit 77
    fi
    # libwine:i386 too: with its 32-bit DLLs left behind, a new prefix gets a 32-bit system folder.
    echo "wine32: removing wine32:i386 and libwine:i386 for the first half"
    as_root apt-get remove -y -qq wine32:i386 libwine:i386 >/dev/null
    ! installed wine32:i386 libwine:i386 || { echo "wine32: wine32 is still installed" >&2; exit 1; }
}

add_wine32() {
    if installed wine32:i386; then
        echo "wine32: wine32:i386 is installed already: the 32-bit cases run on it"
        return 0
    fi
    if ! may_change; then
        echo "wine32: wine32:i386 is not installed, and adding it changes this machine: the 32-bit cases" \
            "are skipped. KOVRA_INSTALL_WINE32=1 ./test.sh (or CI=1) lets the tests add it."
        exit 77
    fi
    echo "wine32: adding the i386 architecture and wine32:i386"
    as_root dpkg --add-architecture i386
    as_root apt-get update -qq
    as_root apt-get install -y -qq wine32:i386 >/dev/null
    installed wine32:i386 || { echo "wine32: wine32:i386 is still not installed" >&2; exit 1; }
}

if ! command -v wine >/dev/null; then
    echo "wine32: wine is not installed (tools/setup.sh installs it): skipped"
    exit 77
fi
start=$(date +%s)
if [[ ${1:-} == remove ]]; then remove_wine32; else add_wine32; fi
echo "wine32: done in $(($(date +%s) - start)) s"
