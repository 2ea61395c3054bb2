#!/usr/bin/env bash
# A window manager that takes a window in only a while after mapping it (weston 10's, when its
# compositor takes the window's surface in late) leaves the main menu where it mapped it and refuses
# the program's first requests: the main menu still ends centred, and stays there.
# A window manager that starts after the program (openbox, mutter) finds its windows shown: once it
# is there the topmost of them is active, and the keyboard goes to the window beneath one that closes.
# wm: none
# screen: 1280x1024x24
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=lib.sh
source "$here/lib.sh"
[[ -x ${E2E_LATE_WM:-} ]] || e2e_die "E2E_LATE_WM names no window manager stand-in: '${E2E_LATE_WM:-}'"

# Refused for 0.4 s after the map: past the program's first request and its first few asked again.
"$E2E_LATE_WM" 400 >"$E2E_TMP/late_wm.out" 2>"$E2E_TMP/late_wm.log" &
lateWmPid=$!
echo "$lateWmPid" >>"$E2E_TMP/pids"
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
e2e_stop_pid "$lateWmPid"

flySphere="551 475" jetpackView="759 512"
start_late() {  # WM: started now, on windows that are shown already
    if [[ $1 == openbox ]]; then
        e2e_start_openbox "$E2E_TMP"
        echo "$E2E_OPENBOX_PID" >>"$E2E_TMP/pids"
        lateWm=$E2E_OPENBOX_PID
    else
        e2e_start_wm "$1" "$E2E_TMP"
        echo "$E2E_WM_PID" >>"$E2E_TMP/pids"
        echo "$E2E_DBUS_PID" >>"$E2E_TMP/pids"
        lateWm=$E2E_WM_PID
    fi
}
show_by() {  # ID X Y TITLE: clicks there, prints the id of the window titled TITLE once it shows
    click_at "$1" "$2" "$3"
    window_wait_viewable "$4"
}
# The window manager starts with the main menu alone shown, or with Fly above it.
while read -r wm shown <&3; do
    e2e_section "$wm started after the program, $shown shown"
    kovra_start
    top=$KOVRA_MAIN
    # shellcheck disable=SC2086
    [[ $shown != fly ]] || top=$(show_by "$KOVRA_MAIN" $flySphere Fly) || e2e_die "Fly did not show"
    start_late "$wm"
    # mutter names no window active now and then while it settles: the program asks again.
    check "$wm, $shown: the topmost window is active and keeps the keyboard" \
        e2e_poll "$E2E_WAIT_SECONDS" stays_active "$top"
    if [[ $shown == fly ]]; then
        wmctrl -i -c "$top"
        check "$wm, $shown: Fly closes" window_wait_hidden "$top"
        check "$wm, $shown: the main menu, beneath it, is active" wait_active "$KOVRA_MAIN"
    fi
    # shellcheck disable=SC2086
    fly=$(show_by "$KOVRA_MAIN" $flySphere Fly) || e2e_die "Fly did not show"
    check "$wm, $shown: Fly shown is active" wait_active "$fly"
    # shellcheck disable=SC2086
    jet=$(show_by "$fly" $jetpackView "The Jetpack Helmet:") || e2e_die "the Jetpack Helmet window did not show"
    check "$wm, $shown: the Jetpack Helmet window is active" wait_active "$jet"
    wmctrl -i -c "$jet"
    check "$wm, $shown: the Jetpack Helmet window closes" window_wait_hidden "$jet"
    check "$wm, $shown: Fly, beneath it, is active" wait_active "$fly"
    wmctrl -i -c "$fly"
    check "$wm, $shown: Fly closes" window_wait_hidden "$fly"
    check "$wm, $shown: the main menu, beneath it, is active" wait_active "$KOVRA_MAIN"
    kovra_stop
    e2e_stop_pid "$lateWm"
    e2e_session_bus_stop
done 3<<'EOF'
openbox main
openbox fly
mutter  main
mutter  fly
EOF
e2e_finish
