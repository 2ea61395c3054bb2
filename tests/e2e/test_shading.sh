#!/usr/bin/env bash
# A window the player rolled up by its title bar (shaded) is unrolled when it is shown again: by its
# sphere while it is open, and when it is shown again after a close.
# wm: xfwm4
# screen: 1280x1024x24
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=lib.sh
source "$here/lib.sh"

flySphere="551 475"  # in the main menu
shaded() { [[ $(window_net_state "$1") == *_NET_WM_STATE_SHADED* ]]; }
not_shaded() { ! shaded "$1"; }
# unrolled ID: mapped, not shaded, at its own size (the window manager may shade it again just after)
unrolled() { not_shaded "$1" && window_viewable "$1" && [[ $(window_geometry "$1" | cut -d' ' -f3-) == "$flyW $flyH" ]]; }
stays_unrolled() {  # ID: at every look for half a second
    local _
    for _ in 1 2 3 4 5; do
        unrolled "$1" || return 1
        sleep 0.1
    done
}
shade() {  # ID: as the title bar's shade box does
    wmctrl -i -r "$1" -b add,shaded
    require "Fly is shaded by the window manager" e2e_poll "$E2E_WAIT_SECONDS" shaded "$1"
}

kovra_start
# shellcheck disable=SC2086
click_at "$KOVRA_MAIN" $flySphere
fly=$(window_wait_viewable Fly) || e2e_die "Fly did not show"
e2e_poll "$E2E_WAIT_SECONDS" e2e_quiet window_frame_extents "$fly" || true
read -r _ _ flyW flyH < <(window_geometry "$fly")

shade "$fly"
# shellcheck disable=SC2086
click_at "$KOVRA_MAIN" $flySphere
check "its sphere unrolls the shaded Fly" e2e_poll "$E2E_WAIT_SECONDS" unrolled "$fly"
check "and it stays unrolled" stays_unrolled "$fly"

for cycle in 1 2; do
    shade "$fly"
    wmctrl -i -c "$fly"
    # Its client is unmapped already while shaded: the close is seen at the next showing.
    window_wait_hidden "$fly" || true
    # shellcheck disable=SC2086
    click_at "$KOVRA_MAIN" $flySphere
    check "cycle $cycle: Fly is shown again, unrolled" e2e_poll "$E2E_WAIT_SECONDS" unrolled "$fly"
    check "cycle $cycle: and stays unrolled" stays_unrolled "$fly"
    check "cycle $cycle: and has the keyboard" wait_active "$fly"
done
kovra_stop
e2e_finish
