#!/usr/bin/env bash
# Shows the program on a virtual X display (Xvfb with openbox), saves what the player sees as a PNG,
# prints the PNG's path and stops everything it started. For machines without a display.
#   tools/screenshot.sh [KOVRA_BINARY [OUTPUT.png]]     (defaults: build/kovra, build/screenshot.png)
# E2E_SCREEN sets the screen size (default 1024x768x24).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=../tests/e2e/lib.sh
source "$root/tests/e2e/lib.sh"

(($# <= 2)) || e2e_die "usage: tools/screenshot.sh [KOVRA_BINARY [OUTPUT.png]]"
KOVRA=${1:-$root/build/kovra}
output=${2:-$root/build/screenshot.png}
[[ -x $KOVRA ]] || e2e_die "program '$KOVRA' is not an executable (build it: ninja -C build kovra)"
for tool in Xvfb openbox xdotool xprop xwininfo import convert; do
    command -v "$tool" >/dev/null || e2e_die "'$tool' is missing (tools/setup.sh installs it)"
done
mkdir -p "$(dirname "$output")"
output="$(cd "$(dirname "$output")" && pwd)/$(basename "$output")"

e2e_desktop_tmp screenshot

cleanup() {
    local rc=$?
    trap - EXIT HUP INT TERM PIPE
    kovra_stop
    e2e_desktop_stop
    if ((rc != 0)); then
        local log
        for log in "$E2E_TMP"/kovra.*.log "$E2E_TMP/openbox.log" "$E2E_TMP/xvfb.log"; do
            [[ -s $log ]] && tail -n 20 "$log" >&2
        done
    fi
    rm -rf "$E2E_TMP"
    exit "$rc"
}
trap cleanup EXIT
e2e_exit_on_signals

e2e_desktop_start "${E2E_SCREEN:-1024x768x24}"
kovra_start

# Mapped is not yet painted: wait until the main window's area shows more than one colour.
painted() {
    local x y w h
    read -r x y w h < <(window_geometry "$KOVRA_MAIN")
    import -window root -crop "${w}x${h}+${x}+${y}" "$E2E_TMP/probe.png" 2>/dev/null || return 1
    (($(convert "$E2E_TMP/probe.png" -format '%k' info:) > 1))
}
e2e_poll "$E2E_WAIT_SECONDS" painted || e2e_die "the main window was mapped but never painted"

import -window root "$E2E_TMP/screen.png"
mv "$E2E_TMP/screen.png" "$output"
echo "$output"
