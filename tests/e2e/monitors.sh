#!/usr/bin/env bash
# One screen split into two monitors of two factors, the left one 1280 x 1024 at 100 %, the right one
# 1920 x 1080 at 150 % and primary (QT_SCREEN_SCALE_FACTORS by monitor name, as a user sets it): each
# window is laid out, placed and sized by the factor of the monitor it lies on. At its first showing a
# window is centred by its outer size on the primary monitor at that monitor's factor (clamped at its
# top, as the enlarged windows are taller than it); moved to the other monitor, by a drag of its title
# bar or by a move the window manager carries out for another program (xdotool windowmove), it takes that
# monitor's factor: its client area is its design enlarged by it, and what it shows is the window as the
# program draws it at that factor (kovra-shots), not the old picture cut off or in a corner; after a
# close it comes back where it was left, at that factor; the main menu stays wholly across one monitor.
# tests/CMakeLists.txt makes one end-to-end test of each row below (e2e.monitors.WM).
#
# row  window manager
# row: openbox
# row: xfwm4
# row: kwin
# row: mutter
#
# screen: 3200x1080x24
# monitors: L:1280x1024+0+0 *R:1920x1080+1280+0
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=lib.sh
source "$here/lib.sh"

left=(0 0 1280 1024) right=(1280 0 1920 1080)  # X Y W H of each monitor
shots="$(dirname "$KOVRA")/kovra-shots"
require "the window renderer next to the program" test -x "$shots"
e2e_section "${E2E_WM} on two monitors: L at 1, R at 1.5 (primary)"

# The Fly window drawn by the program itself at each factor.
render_at() {  # FACTOR DIR
    QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=$1 "$shots" "$2" >/dev/null 2>"$2.log" ||
        e2e_die "kovra-shots at $1: $(cat "$2.log")"
}
render_at 1 "$E2E_TMP/at1"
render_at 1.5 "$E2E_TMP/at1.5"
declare -A flyPicture=([1]="$E2E_TMP/at1/form4.png" [1.5]="$E2E_TMP/at1.5/form4.png")
declare -A flySize=([1]="1024 749" [1.5]="1536 1124")

# on_monitor ID X Y W H: the window's frame lies wholly on the monitor at X Y W H.
on_monitor() {
    local fx fy fw fh
    read -r fx fy fw fh < <(window_frame_geometry "$1")
    ((fx >= $2 && fx + fw <= $2 + $4 && fy >= $3 && fy + fh <= $3 + $5))
}
# across_monitor ID X W: the window lies wholly across the monitor from X, W wide (its height may not fit).
across_monitor() {
    local fx fw
    read -r fx _ fw _ < <(window_frame_geometry "$1")
    ((fx >= $2 && fx + fw <= $2 + $3))
}
client_size() { window_geometry "$1" | cut -d' ' -f3-; }
sized() { [[ $(client_size "$1") == "$2" ]]; }  # ID "W H"
# shows_picture ID FACTOR: the window's client area on the screen, as far as the screen shows it, is the
# window drawn at FACTOR. Its first frames may still be on the way (a loaded machine): looked at again
# until they are there.
differing= looks=0
shows_picture() {
    local shot gx gy w h screenW screenH
    read -r gx gy w h < <(window_geometry "$1")
    [[ "$w $h" == "${flySize[$2]}" ]] || {
        differing="all (${w}x${h})"
        return 1
    }
    # The enlarged window is taller than the monitor: its bottom rows are off the screen.
    read -r screenW screenH < <(screen_size)
    local shownW=$((gx + w > screenW ? screenW - gx : w)) shownH=$((gy + h > screenH ? screenH - gy : h))
    looks=$((looks + 1))
    shot=$(screenshot "look$looks")
    crop "$shot" "${shownW}x${shownH}+${gx}+${gy}" "$E2E_TMP/look$looks-fly.png"
    crop "${flyPicture[$2]}" "${shownW}x${shownH}+0+0" "$E2E_TMP/look$looks-drawn-at-$2.png"
    differing=$(pixels_differing "$E2E_TMP/look$looks-fly.png" "$E2E_TMP/look$looks-drawn-at-$2.png" 12)
    # The focused text box's caret is all that may differ.
    ((differing < shownW * shownH / 1000))
}
check_factor() {  # WHEN ID FACTOR
    e2e_poll "$E2E_WAIT_SECONDS" sized "$2" "${flySize[$3]}" || true
    xdotool mousemove 5 1020  # at the left monitor's corner: over no button, which would show it lit
    check_eq "$1: the Fly window is its design at $3" "${flySize[$3]}" "$(client_size "$2")"
    differing=unmeasured
    e2e_poll "$E2E_WAIT_SECONDS" shows_picture "$2" "$3" || true
    check "$1: it shows the window drawn at $3, whole ($differing pixels differ by more than 12 %)" \
        shows_picture "$2" "$3"
}
# settled ID: the client position once it has stayed the same for half a second (bounded).
settled() {
    local last now same=0
    last=$(client_pos "$1")
    for _ in $(seq 50); do
        sleep 0.1
        now=$(client_pos "$1")
        if [[ $now == "$last" ]]; then
            same=$((same + 1))
            ((same < 5)) || break
        else
            same=0
            last=$now
        fi
    done
    echo "$last"
}
close_and_show_again() {  # ID: by the window manager's close, then its sphere
    wmctrl -i -c "$1"
    window_wait_hidden "$1" || e2e_fail "Fly hidden by a close"
    # shellcheck disable=SC2086
    click_at "$KOVRA_MAIN" $flySphere
    window_wait_viewable Fly >/dev/null || e2e_fail "Fly shown again by its sphere"
}

export QT_SCREEN_SCALE_FACTORS="L=1;R=1.5"
kovra_start
flySphere="827 713"  # the middle of the design's 551, 475 at 1.5

e2e_section "first showing: on the primary monitor, at its factor, centred by the outer size"
read -r _ _ mainW mainH < <(window_geometry "$KOVRA_MAIN")
check_eq "the main menu is its design at 1.5" "1536 1130" "$mainW $mainH"
mainPlace="$((right[0] + (right[2] - mainW) / 2)) 0"
e2e_poll "$E2E_WAIT_SECONDS" client_at "$KOVRA_MAIN" "$mainPlace" || true
check_eq "the main menu is centred across the right monitor, at its top" "$mainPlace" "$(settled "$KOVRA_MAIN")"

# shellcheck disable=SC2086
click_at "$KOVRA_MAIN" $flySphere
fly=$(window_wait_viewable Fly) || e2e_die "Fly did not show"
e2e_poll "$E2E_WAIT_SECONDS" e2e_quiet window_frame_extents "$fly" || true
e2e_poll "$E2E_WAIT_SECONDS" sized "$fly" "${flySize[1.5]}" || true
read -r frameLeft frameRight frameTop frameBottom < <(window_frame_extents "$fly")
read -r flyW flyH < <(client_size "$fly")
outerW=$((flyW + frameLeft + frameRight)) outerH=$((flyH + frameTop + frameBottom))
fx=$((right[0] + (right[2] - outerW) / 2)) fy=$(((right[3] - outerH) / 2))
((fy >= 0)) || fy=0
e2e_poll "$E2E_WAIT_SECONDS" client_at "$fly" "$((fx + frameLeft)) $((fy + frameTop))" || true
check_eq "the Fly window is centred on the right monitor by its outer size (${outerW}x${outerH})" \
    "$((fx + frameLeft)) $((fy + frameTop))" "$(settled "$fly")"
check "it lies across the right monitor alone" across_monitor "$fly" "${right[0]}" "${right[2]}"
check_factor "first showing" "$fly" 1.5

e2e_section "dragged by its title bar to the left monitor: at 1"
read -r fx fy _ _ < <(window_frame_geometry "$fly")
drag_title "$fly" $((100 - fx)) $((60 - fy))
check_factor "on the left monitor" "$fly" 1
check "it lies wholly on the left monitor" on_monitor "$fly" "${left[@]}"
leftAt=$(settled "$fly")
close_and_show_again "$fly"
e2e_poll "$E2E_WAIT_SECONDS" client_at "$fly" "$leftAt" || true
check_eq "shown again where it was left" "$leftAt" "$(settled "$fly")"
check_factor "shown again on the left monitor" "$fly" 1

e2e_section "moved by the window manager to the right monitor: at 1.5"
xdotool windowmove "$fly" 1500 40
check_factor "on the right monitor" "$fly" 1.5
check "it lies across the right monitor alone" across_monitor "$fly" "${right[0]}" "${right[2]}"
rightAt=$(settled "$fly")
close_and_show_again "$fly"
e2e_poll "$E2E_WAIT_SECONDS" client_at "$fly" "$rightAt" || true
check_eq "shown again where it was left" "$rightAt" "$(settled "$fly")"
check_factor "shown again on the right monitor" "$fly" 1.5

check_eq "the main menu has not moved" "$mainPlace" "$(settled "$KOVRA_MAIN")"
kovra_stop
e2e_finish
