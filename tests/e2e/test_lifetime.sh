#!/usr/bin/env bash
# Window lifetime under openbox: what is shown at start, one taskbar entry, closing a secondary window
# hides it and it comes back where it was, the windows stack as siblings, minimising the program hides
# and restores every shown window, a window iconified by the window manager is not lost, and every way of
# ending the program ends it with code 0. Each section starts the program afresh.
# On 1024x768 every secondary window covers the whole screen, so a window is moved aside before the main
# window is clicked under it.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=lib.sh
source "$here/lib.sh"

declare -A sphere=([Scenario]="463 243" [Controls]="715 291" [Fly]="551 475" [Quit]="817 485")
background="100 100"  # a spot of the main menu picture outside every hot spot

# show_window TITLE: clicks the sphere that shows the window; prints the window's id.
show_window() {
    # shellcheck disable=SC2086
    click_at "$KOVRA_MAIN" ${sphere[$1]}
    window_wait_viewable "$1" || e2e_die "$1 did not show after a click on its sphere"
}

# move_client ID X Y: moves a window so that its client area starts at X,Y (the frame follows).
move_client() {
    xdotool windowmove "$1" "$2" "$3"
    e2e_poll "$E2E_WAIT_SECONDS" client_at "$1" "$2" "$3" || e2e_die "window $1 did not move to $2,$3"
}

client_at() {
    local x y
    read -r x y _ _ < <(window_geometry "$1")
    [[ "$x $y" == "$2 $3" ]]
}

label() {
    if [[ $1 == "$KOVRA_MAIN" ]]; then echo "the main window"; else xdotool getwindowname "$1"; fi
}
frame_position() { window_frame_geometry "$1" | cut -d' ' -f1-2; }
frame_moved_from() { [[ $(frame_position "$1") != "$2" ]]; }
in_client_list() { root_window_list _NET_CLIENT_LIST | grep -qx "$1"; }
stacking_is() {  # EXPECTED ID...: the windows' stacking order, bottom first, is EXPECTED
    local expected=$1
    shift
    [[ $(stacking_of "$@" | paste -sd ' ') == "$expected" ]]
}

end_program_and_check() {  # WHAT
    if kovra_wait_exit; then
        check_eq "$1 ends the program with code 0" 0 "$KOVRA_EXIT"
        check_eq "$1 leaves no window of the program" "" "$(root_window_list _NET_CLIENT_LIST | paste -sd ' ')"
    else
        e2e_fail "$1 ends the program" "still running after ${E2E_WAIT_SECONDS}s"
        kovra_stop
    fi
}

# ---------------------------------------------------------------------------------------------------
e2e_section "at start only the main window is shown"
kovra_start
check_eq "the window manager manages only the main window" "$KOVRA_MAIN" \
    "$(root_window_list _NET_CLIENT_LIST | paste -sd ' ')"
for id in $(xdotool search --pid "$KOVRA_PID" 2>/dev/null || true); do
    [[ $id == "$KOVRA_MAIN" ]] && continue
    check_not "window $id \"$(xdotool getwindowname "$id" 2>/dev/null || true)\" is not viewable" \
        window_viewable "$id"
done
check_eq "one taskbar entry, the main window's" "$KOVRA_MAIN" "$(taskbar_entries | paste -sd ' ')"
check "the main window is active" wait_active "$KOVRA_MAIN"
screenshot start >/dev/null
kovra_stop

# ---------------------------------------------------------------------------------------------------
e2e_section "a secondary window closed, moved and shown again"
# title    move (how, to)         close by    sphere stays visible beside the moved window
rows=$(
    cat <<'EOF'
Scenario windowmove 520 320      wmctrl
Controls titlebar   300 380      alt+F4
Fly      windowmove 1 590        closebox
EOF
)
while read -r title how mx my closeBy; do
    kovra_start
    id=$(show_window "$title")
    first=$(frame_position "$id")
    if [[ $how == titlebar ]]; then
        drag_title "$id" "$mx" "$my"
        e2e_poll "$E2E_WAIT_SECONDS" frame_moved_from "$id" "$first" || true
    else
        move_client "$id" "$mx" "$my"
    fi
    moved=$(frame_position "$id")
    require "$title moved away from $first by $how" test "$moved" != "$first"
    case $closeBy in
        wmctrl) window_close "$id" ;;
        alt+F4) key_to "$id" alt+F4 ;;
        closebox) click_close_box "$id" ;;
    esac
    check "$title closed by $closeBy is hidden" window_wait_hidden "$id"
    check_not "$title hidden, not iconified (no longer managed)" in_client_list "$id"
    check "the program runs on after $title is closed" kovra_running
    check "the main window stays shown" window_viewable "$KOVRA_MAIN"
    again=$(show_window "$title")
    check_eq "$title shown again is the same window" "$id" "$again"
    check_eq "$title shown again where it was moved to ($how)" "$moved" "$(frame_position "$again")"
    check "$title shown again has no taskbar entry" window_skips_taskbar "$again"
    check "$title shown again is active" wait_active "$again"
    screenshot "reshown_$title" >/dev/null
    kovra_stop
done <<<"$rows"

# ---------------------------------------------------------------------------------------------------
e2e_section "the windows stack as siblings"
kovra_start
fly=$(show_window Fly)
move_client "$fly" 600 420
flyAt=$(frame_position "$fly")
# shellcheck disable=SC2086
click_at "$KOVRA_MAIN" $background
check "clicking the main window puts Fly behind it" \
    e2e_poll "$E2E_WAIT_SECONDS" stacking_is "$fly $KOVRA_MAIN" "$fly" "$KOVRA_MAIN"
check "the main window is active" wait_active "$KOVRA_MAIN"
check "Fly stays shown behind the main window" window_viewable "$fly"
screenshot fly_behind_main >/dev/null
# shellcheck disable=SC2086
click_at "$KOVRA_MAIN" ${sphere[Fly]}
check "the Fly sphere brings Fly to the front" \
    e2e_poll "$E2E_WAIT_SECONDS" stacking_is "$KOVRA_MAIN $fly" "$fly" "$KOVRA_MAIN"
check_eq "it is the same Fly window" "$fly" "$(window_id Fly)"
check "Fly is active" wait_active "$fly"
check_eq "Fly stays where it was" "$flyAt" "$(frame_position "$fly")"
kovra_stop

# ---------------------------------------------------------------------------------------------------
e2e_section "minimising the program and restoring it"
kovra_start
main=$KOVRA_MAIN
# Shown in an order other than creation order, each moved down so that the next sphere stays visible.
fly=$(show_window Fly)
move_client "$fly" 1 600
scenario=$(show_window Scenario)
move_client "$scenario" 1 620
controls=$(show_window Controls)
# Each click on a sphere raised the main window above the windows shown before.
all="$fly $scenario $main $controls"
# shellcheck disable=SC2086
check_eq "stacking bottom to top: Fly, Scenario, main, Controls" "$all" "$(stacking_of $all | paste -sd ' ')"
check_eq "one taskbar entry with Scenario, Controls and Fly shown" "$main" "$(taskbar_entries | paste -sd ' ')"
for id in $fly $scenario $controls; do
    check "$(label "$id") skips the taskbar" window_skips_taskbar "$id"
done
declare -A placeBefore=()
for id in $all; do placeBefore[$id]=$(frame_position "$id"); done
screenshot before_minimise >/dev/null

xdotool windowminimize "$main"
for id in $all; do
    check "$(label "$id") vanishes when the program is minimised" window_wait_hidden "$id"
done
check "the main window is iconified" window_iconic "$main"
check_eq "the taskbar entry stays to restore the program" "$main" "$(taskbar_entries | paste -sd ' ')"
screenshot minimised >/dev/null

wmctrl -i -a "$main"
for id in $all; do
    check "$(label "$id") comes back when the program is restored" \
        e2e_poll "$E2E_WAIT_SECONDS" window_viewable "$id"
done
# shellcheck disable=SC2086
check_eq "the stacking order is as it was" "$all" "$(stacking_of $all | paste -sd ' ')"
for id in $all; do
    check_eq "$(label "$id") is where it was" "${placeBefore[$id]}" "$(frame_position "$id")"
done
check_eq "still one taskbar entry" "$main" "$(taskbar_entries | paste -sd ' ')"
screenshot restored >/dev/null
kovra_stop

# ---------------------------------------------------------------------------------------------------
e2e_section "a secondary window that openbox iconifies is not lost"
kovra_start
main=$KOVRA_MAIN
scenario=$(show_window Scenario)
xdotool windowminimize "$scenario"
# Acceptable: the window is shown again at once, or the whole program is minimised to its taskbar entry.
settled() { { window_viewable "$scenario" && ! window_iconic "$scenario"; } || window_iconic "$main"; }
check "Scenario is not left iconified with no taskbar entry" e2e_poll "$E2E_WAIT_SECONDS" settled
wmctrl -i -a "$main"
check "the main window is shown after the program is restored" e2e_poll "$E2E_WAIT_SECONDS" window_viewable "$main"
check "Scenario comes back with the program" e2e_poll "$E2E_WAIT_SECONDS" window_viewable "$scenario"
# A window manager that withdraws a window only after the program has shown it again drops the state the
# program gave it; the program asks for it again once the window is mapped, a moment later.
check "Scenario still has no taskbar entry" e2e_poll 2 window_skips_taskbar "$scenario"
one_taskbar_entry "Scenario back"
kovra_stop

# ---------------------------------------------------------------------------------------------------
e2e_section "ending the program"
kovra_start
scenario=$(show_window Scenario)
move_client "$scenario" 1 560
fly=$(show_window Fly)
move_client "$fly" 1 560
screenshot before_quit >/dev/null
# shellcheck disable=SC2086
click_at "$KOVRA_MAIN" ${sphere[Quit]}
end_program_and_check "Quit with Scenario and Fly shown"

kovra_start
# shellcheck disable=SC2086
click_at "$KOVRA_MAIN" $background
require "the main window is active" wait_active "$KOVRA_MAIN"
xdotool key --clearmodifiers alt+F4
end_program_and_check "Alt+F4 on the active main window"

kovra_start
scenario=$(show_window Scenario)
move_client "$scenario" 1 560
# shellcheck disable=SC2086
click_at "$KOVRA_MAIN" $background
require "the main window is active" wait_active "$KOVRA_MAIN"
xdotool key --clearmodifiers alt+F4
end_program_and_check "Alt+F4 on the main window with Scenario shown behind"

kovra_start
window_close "$KOVRA_MAIN"
end_program_and_check "the window manager's close of the main window (the taskbar's Close)"

e2e_finish
