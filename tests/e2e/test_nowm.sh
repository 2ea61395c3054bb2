#!/usr/bin/env bash
# Without a window manager no window has a title bar: every window can still be closed. Escape closes a
# secondary window and gives the keyboard to the window beneath; the Quit sphere ends the program.
# wm: none
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=lib.sh
source "$here/lib.sh"

focused() { [[ $(xdotool getwindowfocus 2>/dev/null) == "$1" ]]; }
wait_focused() { e2e_poll "$E2E_WAIT_SECONDS" focused "$1"; }

kovra_start
check "the main window has the keyboard" wait_focused "$KOVRA_MAIN"
click_at "$KOVRA_MAIN" 551 475
fly=$(window_wait_viewable Fly) || e2e_die "Fly did not show"
check "Fly has the keyboard" wait_focused "$fly"
click_at "$fly" 759 512
jet=$(window_wait_viewable "The Jetpack Helmet:") || e2e_die "the Jetpack Helmet window did not show"
check "the Jetpack Helmet window has the keyboard" wait_focused "$jet"
xdotool key Escape
check "Escape closes the Jetpack Helmet window" window_wait_hidden "$jet"
check "Fly, beneath it, has the keyboard" wait_focused "$fly"
xdotool key Escape
check "Escape closes Fly" window_wait_hidden "$fly"
check "the main window has the keyboard again" wait_focused "$KOVRA_MAIN"
xdotool key Escape
sleep 0.3
check "Escape does not close the main window" kovra_running
click_at "$KOVRA_MAIN" 817 485
if kovra_wait_exit; then check_eq "Quit ends the program with code 0" 0 "$KOVRA_EXIT"; else e2e_fail "Quit ends the program"; fi
e2e_finish
