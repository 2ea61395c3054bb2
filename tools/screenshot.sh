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

E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/kovra-screenshot.XXXXXX")
: >"$E2E_TMP/pids"
E2E_XVFB_PID=
E2E_OPENBOX_PID=
KOVRA_PID=

cleanup() {
    local rc=$?
    trap - EXIT HUP INT TERM PIPE
    kovra_stop
    e2e_stop_pid "$E2E_OPENBOX_PID"
    e2e_stop_pid "$E2E_XVFB_PID"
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
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 141' PIPE

e2e_start_xvfb "${E2E_SCREEN:-1024x768x24}" "$E2E_TMP"
e2e_start_openbox "$E2E_TMP"
mkdir -m 700 "$E2E_TMP/xdg-runtime"
export XDG_RUNTIME_DIR="$E2E_TMP/xdg-runtime" XDG_CONFIG_HOME="$E2E_TMP/xdg-config"
unset WAYLAND_DISPLAY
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
