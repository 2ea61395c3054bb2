#!/usr/bin/env bash
# Runs one end-to-end test script against the real program on a private Xvfb display managed by openbox.
#   run_e2e.sh SCRIPT KOVRA_BINARY
# The screen size comes from a "# screen: WxHxD" line in SCRIPT, else $E2E_SCREEN, else 1024x768x24.
# The script runs with DISPLAY, KOVRA and E2E_TMP exported; its exit status is the runner's.
# A "# monitors: NAME:WxH+X+Y ..." line (or "# monitors LAYOUT: ..." for $E2E_LAYOUT) splits the screen
# into those monitors (the primary marked "*").
# The window manager comes from a "# wm: NAME" line in SCRIPT, else $E2E_WM, else openbox (openbox, xfwm4,
# kwin, mutter, none).
# E2E_KEEP=1 keeps E2E_TMP (screenshots, logs); E2E_TIMEOUT bounds the script (seconds, default 120).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=lib.sh
source "$here/lib.sh"

(($# == 2)) || e2e_die "usage: run_e2e.sh SCRIPT KOVRA_BINARY"
script=$1
KOVRA=$2
[[ -r $script ]] || e2e_die "test script '$script' is not readable"
[[ -x $KOVRA ]] || e2e_die "program '$KOVRA' is not an executable (build it: ninja -C build kovra)"
KOVRA="$(cd "$(dirname "$KOVRA")" && pwd)/$(basename "$KOVRA")"
for tool in Xvfb openbox xdotool wmctrl xprop xwininfo import compare convert timeout; do
    command -v "$tool" >/dev/null || e2e_die "'$tool' is missing (tools/setup.sh installs it)"
done

screen=$(e2e_screen_of "$script")
E2E_MONITORS=$(e2e_monitors_of "$script")
export E2E_MONITORS  # the script reads them too
e2e_desktop_tmp e2e
test_pid=
status=1

cleanup() {
    local rc=$?
    trap - EXIT HUP INT TERM PIPE
    [[ -z $test_pid ]] || e2e_stop_pid "$test_pid"
    local pid
    while read -r pid; do e2e_stop_pid "$pid"; done <"$E2E_TMP/pids"
    e2e_desktop_stop
    if ((rc != 0)); then
        local log
        for log in "$E2E_TMP"/kovra.*.log "$E2E_TMP/openbox.log" "$E2E_TMP/wm.log"; do
            [[ -s $log ]] || continue
            printf -- '--- %s (last lines)\n' "${log##*/}" >&2
            tail -n 20 "$log" >&2
        done
    fi
    if [[ -n ${E2E_KEEP:-} ]]; then
        e2e_log "kept $E2E_TMP"
    else
        rm -rf "$E2E_TMP"
    fi
    exit "$rc"
}
trap cleanup EXIT
e2e_exit_on_signals

E2E_WM=$(e2e_wm_of "$script")
export E2E_WM
e2e_desktop_start "$screen" "$E2E_WM"
e2e_log "$(basename "$script") on $DISPLAY at $screen under $E2E_WM"

export DISPLAY KOVRA E2E_TMP

timeout -k 5 "${E2E_TIMEOUT:-120}" bash "$script" &
test_pid=$!
status=0
wait "$test_pid" || status=$?
test_pid=
if ((status == 124)); then e2e_log "$(basename "$script") did not end within ${E2E_TIMEOUT:-120}s"; fi
exit "$status"
