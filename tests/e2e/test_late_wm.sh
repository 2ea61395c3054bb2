#!/usr/bin/env bash
# A window manager that takes a window in only a while after mapping it (weston 10's, when its
# compositor takes the window's surface in late) leaves the main menu where it mapped it and refuses
# the program's first requests: the main menu still ends centred, and stays there.
# wm: none
# screen: 1280x1024x24
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=lib.sh
source "$here/lib.sh"
[[ -x ${E2E_LATE_WM:-} ]] || e2e_die "E2E_LATE_WM names no window manager stand-in: '${E2E_LATE_WM:-}'"

# Refused for 0.4 s after the map: past the program's first request and its first few asked again.
"$E2E_LATE_WM" 400 >"$E2E_TMP/late_wm.out" 2>"$E2E_TMP/late_wm.log" &
echo "$!" >>"$E2E_TMP/pids"
late_wm_ready() { grep -qx ready "$E2E_TMP/late_wm.out"; }
e2e_poll "$E2E_WAIT_SECONDS" late_wm_ready || e2e_die "the window manager stand-in did not start: $(cat "$E2E_TMP/late_wm.log")"

kovra_start
refused_main() { grep -q "refused a request of $(printf '0x%x' "$KOVRA_MAIN")\$" "$E2E_TMP/late_wm.log"; }
check "the window manager refused the program's first request" e2e_poll "$E2E_WAIT_SECONDS" refused_main
e2e_poll "$E2E_WAIT_SECONDS" client_at "$KOVRA_MAIN" "128 135" || true
check_eq "the main menu ends centred" "128 135" "$(client_pos "$KOVRA_MAIN")"
sleep 3
check_eq "and stays there" "128 135" "$(client_pos "$KOVRA_MAIN")"
kovra_stop
e2e_finish
