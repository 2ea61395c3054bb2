#!/usr/bin/env bash
# The program's one entry on a real taskbar: a click while a secondary window is active minimises the
# program (every window vanishes) as a click while the main window is active does; the next click brings
# every window back where it was, the window that was on top on top again with the keyboard, and a
# click straight after that minimises the program again. Right after a restore the player's own way to
# the main menu (Alt+Tab, a click on it) gives it the keyboard for good.
# tests/CMakeLists.txt makes one end-to-end test of each row below (E2E_WM, E2E_PANEL).
#
# row  window manager  panel        where the program's entry is (x y on the screen)
# row: openbox         tint2        180 bottom
# row: xfwm4           xfce4-panel  200 top
#
# screen: 1280x1024x24
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=lib.sh
source "$here/lib.sh"

wm=${E2E_WM:-openbox}
panelName=${E2E_PANEL:-tint2}
row=$(e2e_table_row "${BASH_SOURCE[0]}" "$wm" "$panelName") || e2e_die "no row for $panelName under $wm"
read -r entryX entryEdge <<<"$row"
command -v "$panelName" >/dev/null || e2e_die "'$panelName' is missing (tools/setup.sh installs it)"
e2e_section "$panelName under $wm"

case $panelName in
    tint2)
        mkdir -p "$XDG_CONFIG_HOME/tint2"
        cp /etc/xdg/tint2/tint2rc "$XDG_CONFIG_HOME/tint2/tint2rc"
        ;;
esac
"$panelName" >"$E2E_TMP/panel.log" 2>&1 &
echo $! >>"$E2E_TMP/pids"
# panel_ids: the dock windows of the panel, one a line.
panel_ids() {
    local id
    for id in $(root_window_list _NET_CLIENT_LIST); do
        xprop -id "$id" -notype _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_DOCK && echo "$id"
    done
    return 0
}
panel_up() { [[ -n $(panel_ids) ]]; }
e2e_poll "$E2E_WAIT_SECONDS" panel_up || e2e_die "$panelName did not come up"
sleep 1  # the panel fills its task list once it runs; nothing is measured by this pause

# centred_in_work ID: where the client of window ID goes when its frame is centred in the work area the
# panel leaves (clamped at the area's top-left), as "X Y".
centred_in_work() {
    local wx wy ww wh left right top bottom w h
    read -r wx wy ww wh < <(xprop -root -notype _NET_WORKAREA | sed 's/.*= //; s/,//g' | cut -d' ' -f1-4)
    read -r left right top bottom < <(window_frame_extents "$1" 2>/dev/null || echo 0 0 0 0)
    read -r _ _ w h < <(window_geometry "$1")
    local ow=$((w + left + right)) oh=$((h + top + bottom))
    local x=$(((ww - ow) / 2)) y=$(((wh - oh) / 2))
    ((x >= 0)) || x=0
    ((y >= 0)) || y=0
    echo "$((wx + x + left)) $((wy + y + top))"
}

kovra_start
e2e_log "work area: $(xprop -root -notype _NET_WORKAREA | sed 's/.*= //' | cut -d, -f1-4)"
check_eq "the main menu is centred in the work area the panel leaves" "$(centred_in_work "$KOVRA_MAIN")" \
    "$(client_pos "$KOVRA_MAIN")"
click_at "$KOVRA_MAIN" 551 475
fly=$(window_wait_viewable Fly) || e2e_die "Fly did not show"
require "Fly is active" wait_active "$fly"
check_eq "Fly is centred in the work area by its outer size" "$(centred_in_work "$fly")" "$(client_pos "$fly")"
# Aside, so that the main menu shows left of it.
placed=$(client_pos "$fly")
drag_title "$fly" 120 0
fly_moved() { [[ $(client_pos "$fly") != "$placed" ]]; }
require "Fly moves aside" e2e_poll "$E2E_WAIT_SECONDS" fly_moved
left=$(client_pos "$fly")
read -r _ screenH < <(screen_size)
entryY=$([[ $entryEdge == top ]] && echo 12 || echo $((screenH - 15)))
entry_button() {
    xdotool mousemove "$entryX" "$entryY"
    apart_from_last_press
    xdotool click 1
    note_press
}
check_eq "one taskbar entry, the main window's" "$KOVRA_MAIN" \
    "$(taskbar_entries | grep -vxF -f <(panel_ids) | paste -sd ' ')"
entry_button
check "a click on the entry while Fly is active minimises the program" \
    e2e_poll "$E2E_WAIT_SECONDS" window_iconic "$KOVRA_MAIN"
check "Fly vanishes with it" window_wait_hidden "$fly"
entry_button
check "a second click restores the main window" e2e_poll "$E2E_WAIT_SECONDS" window_viewable "$KOVRA_MAIN"
check "and Fly" e2e_poll "$E2E_WAIT_SECONDS" window_viewable "$fly"
check_eq "Fly is back where it was" "$left" "$(client_pos "$fly")"
check "Fly, on top before, has the keyboard again" wait_active "$fly"
check_eq "and is on top of the main menu again" "$KOVRA_MAIN $fly" "$(stacking_of "$KOVRA_MAIN" "$fly" | paste -sd ' ')"
# The window manager's own activations of the restored windows are not clicks: the very next click is.
entry_button
check "a prompt click after the restore minimises the program again" \
    e2e_poll "$E2E_WAIT_SECONDS" window_iconic "$KOVRA_MAIN"
check "Fly vanishes again" window_wait_hidden "$fly"
entry_button
check "and the next click brings both back" e2e_poll "$E2E_WAIT_SECONDS" window_viewable "$fly"
# As after every restore, until the window manager has taken it in, the active window it names may
# still be the one of before the minimise.
check "Fly active once more" e2e_poll "$E2E_WAIT_SECONDS" stays_active "$fly" 500
# Straight after a restore the player goes to the main menu, by the window manager's own key or by a
# click on the part of it that Fly leaves free: the window manager's activations of the restore are
# over, this one is the player's, and Fly stays beneath.
#   how  what the player does
while read -r how <&3; do
    if [[ $how == click ]]; then
        click_at "$fly" 1000 100  # right of the main menu, outside its buttons: on top again
        require "Fly is active" wait_active "$fly"
        entry_button
        require "a click on the entry minimises the program" \
            e2e_poll "$E2E_WAIT_SECONDS" window_iconic "$KOVRA_MAIN"
        require "Fly vanishes" window_wait_hidden "$fly"
        entry_button
        require "the next click restores Fly" e2e_poll "$E2E_WAIT_SECONDS" window_viewable "$fly"
        check "Fly, raised by a click before, comes back with the keyboard" wait_active "$fly"
        click_at "$KOVRA_MAIN" 60 100  # left of Fly, outside every hot spot
    else
        xdotool key alt+Tab
    fi
    check "$how: the main menu has the keyboard" wait_active "$KOVRA_MAIN"
    check "$how: and keeps it" stays_active "$KOVRA_MAIN"
    check_eq "$how: Fly is not raised over it" "$fly $KOVRA_MAIN" \
        "$(stacking_of "$KOVRA_MAIN" "$fly" | paste -sd ' ')"
done 3<<'EOF'
alt+Tab
click
EOF
wmctrl -i -c "$fly"
window_wait_hidden "$fly" || e2e_die "Fly did not close"
click_at "$KOVRA_MAIN" 100 100  # a spot of the picture outside every hot spot
require "the main window is active" wait_active "$KOVRA_MAIN"
entry_button
check "a click while the main window is active minimises the program too" \
    e2e_poll "$E2E_WAIT_SECONDS" window_iconic "$KOVRA_MAIN"
check "the program still runs" kovra_running
kovra_stop
e2e_finish
