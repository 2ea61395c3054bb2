#!/usr/bin/env bash
# The program's one entry on a real taskbar (tint2): a click while a secondary window is active minimises
# the program (every window vanishes) as a click while the main window is active does; the next click
# brings every window back where it was.
# screen: 1280x1024x24
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=lib.sh
source "$here/lib.sh"
command -v tint2 >/dev/null || e2e_die "'tint2' is missing (tools/setup.sh installs it)"

mkdir -p "$XDG_CONFIG_HOME/tint2"
cp /etc/xdg/tint2/tint2rc "$XDG_CONFIG_HOME/tint2/tint2rc"
tint2 >"$E2E_TMP/tint2.log" 2>&1 &
echo $! >>"$E2E_TMP/pids"
panel_listed() { xprop -root -notype _NET_CLIENT_LIST | grep -q '#' && panel_id >/dev/null; }
panel_id() {
    local id
    for id in $(root_window_list _NET_CLIENT_LIST); do
        xprop -id "$id" -notype _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_DOCK && {
            echo "$id"
            return 0
        }
    done
    return 1
}
e2e_poll "$E2E_WAIT_SECONDS" panel_listed || e2e_die "tint2 did not come up"
panel=$(panel_id)

kovra_start
click_at "$KOVRA_MAIN" 551 475
fly=$(window_wait_viewable Fly) || e2e_die "Fly did not show"
require "Fly is active" wait_active "$fly"
left=$(window_geometry "$fly" | cut -d' ' -f1-2)
# The program's entry is the first task button, just right of tint2's launcher and desktop name.
read -r px py _ ph < <(window_geometry "$panel")
entry_button() {
    xdotool mousemove $((px + 180)) $((py + ph / 2))
    apart_from_last_press
    xdotool click 1
    note_press
}
check_eq "one taskbar entry, the main window's" "$KOVRA_MAIN" "$(taskbar_entries | grep -vx "$panel" | paste -sd ' ')"
entry_button
check "a click on the entry while Fly is active minimises the program" \
    e2e_poll "$E2E_WAIT_SECONDS" window_iconic "$KOVRA_MAIN"
check "Fly vanishes with it" window_wait_hidden "$fly"
entry_button
check "a second click restores the main window" e2e_poll "$E2E_WAIT_SECONDS" window_viewable "$KOVRA_MAIN"
check "and Fly" e2e_poll "$E2E_WAIT_SECONDS" window_viewable "$fly"
check_eq "Fly is back where it was" "$left" "$(window_geometry "$fly" | cut -d' ' -f1-2)"
entry_button
check "a click while the main window is active minimises the program too" \
    e2e_poll "$E2E_WAIT_SECONDS" window_iconic "$KOVRA_MAIN"
check "the program still runs" kovra_running
kovra_stop
e2e_finish
