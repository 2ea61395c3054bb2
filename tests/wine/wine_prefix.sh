#!/usr/bin/env bash
# The Wine prefix of a test run, and running a test against it.
#   wine_prefix.sh make PREFIX           a fresh prefix (wineboot), the slow step: once per run
#   wine_prefix.sh run PREFIX COMMAND... COMMAND with WINEPREFIX=PREFIX on an Xvfb display of its own;
#                                        every process of the prefix is ended afterwards
#   wine_prefix.sh remove PREFIX         ends the prefix's wineserver and removes the prefix
# Exits 77 (skipped) when wine is not installed, or when the prefix was not made.
set -euo pipefail
(($# >= 2)) || { echo "usage: wine_prefix.sh make|run|remove PREFIX [COMMAND...]" >&2; exit 2; }
mode=$1
export WINEPREFIX=$2
shift 2

have_wine() { command -v wine >/dev/null && command -v wineboot >/dev/null && command -v wineserver >/dev/null; }

case $mode in
    make)
        have_wine || { echo "wine_prefix: wine is not installed (tools/setup.sh installs it): skipped"; exit 77; }
        rm -rf "$WINEPREFIX"
        mkdir -p "$(dirname "$WINEPREFIX")"
        start=$(date +%s%N)
        # No Mono and no Gecko: their installers would ask.
        WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i
        echo "wine_prefix: $WINEPREFIX made in $((($(date +%s%N) - start) / 1000000)) ms"
        ;;
    run)
        have_wine || { echo "wine_prefix: wine is not installed (tools/setup.sh installs it): skipped"; exit 77; }
        [[ -f $WINEPREFIX/system.reg ]] || { echo "wine_prefix: no prefix at $WINEPREFIX: skipped"; exit 77; }
        command -v Xvfb >/dev/null || { echo "wine_prefix: Xvfb is missing" >&2; exit 1; }
        tmp=$(mktemp -d "${TMPDIR:-/tmp}/kovra-wine.XXXXXX")
        xvfb=
        cleanup() {
            wineserver -k 2>/dev/null || true
            [[ -z $xvfb ]] || { kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null || true; }
            rm -rf "$tmp"
        }
        trap cleanup EXIT
        trap 'exit 129' HUP
        trap 'exit 130' INT
        trap 'exit 143' TERM
        # Xvfb writes its display number once it takes connections.
        coproc XVFB { exec Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp 2>"$tmp/xvfb.log"; }
        xvfb=$XVFB_PID
        display=
        read -r -t 10 display <&"${XVFB[0]}" || true
        [[ -n $display ]] || { echo "wine_prefix: Xvfb did not start: $(cat "$tmp/xvfb.log")" >&2; exit 1; }
        export DISPLAY=":$display" KOVRA_WINE_PREFIX=$WINEPREFIX
        status=0
        "$@" || status=$?
        exit "$status"
        ;;
    remove)
        if have_wine && [[ -d $WINEPREFIX ]]; then wineserver -k 2>/dev/null || true; fi
        rm -rf "$WINEPREFIX"
        ;;
    *)
        echo "wine_prefix: unknown mode $mode" >&2
        exit 2
        ;;
esac
