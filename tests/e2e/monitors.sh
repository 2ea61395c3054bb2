#!/usr/bin/env bash
# One screen split into monitors of different factors (QT_SCREEN_SCALE_FACTORS by monitor name, as a
# user sets it): each window is laid out, placed and sized by the factor of the monitor it lies on. At
# its first showing a window is centred by its outer size on the primary monitor at that monitor's
# factor (clamped at its top-left where it is larger); moved to another monitor, by a drag of its title
# bar or by a move the window manager carries out for another program (xdotool windowmove), it takes
# that monitor's factor: its client area is its design enlarged by it, and what it shows is the window
# as the program draws it at that factor (kovra-shots), not the old picture cut off or in a corner;
# after a close it comes back where it was left, at that factor; a window first shown from a window on
# another monitor (the active one) is centred on that monitor, at its factor; the main menu stays
# across one monitor, at its place and its factor also after an Alt+drag toward another.
# tests/CMakeLists.txt makes one end-to-end test of each row below (e2e.monitors.WM.LAYOUT), on a screen
# of the row's size split as the layout's "monitors" line says (the primary marked "*"), at the
# factors of its "factors" line.
#
# row  window manager  layout  screen
# row: openbox         two     3200x1080x24
# row: xfwm4           two     3200x1080x24
# row: kwin            two     3200x1080x24
# row: mutter          two     3200x1080x24
# row: openbox         three   4800x1080x24
# row: kwin            three   4800x1080x24
# row: mutter          three   4800x1080x24
#
# monitors two: L:1280x1024+0+0 *R:1920x1080+1280+0
# factors two: L=1;R=1.5
# monitors three: L:1280x1024+0+0 M:1600x1024+1280+0 *R:1920x1080+2880+0
# factors three: L=1;M=1.25;R=1.5
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=lib.sh
source "$here/lib.sh"

layout=${E2E_LAYOUT:?the row names its layout}
factors=$(sed -n "s/^# factors $layout: //p" "${BASH_SOURCE[0]}")
[[ -n $factors && -n ${E2E_MONITORS:-} ]] || e2e_die "layout '$layout' has no monitors or factors here"
# Each monitor: its name, X Y W H and factor, in the order of the layout; the primary's index.
names=() mx=() my=() mw=() mh=() mf=() primary=
for monitor in $E2E_MONITORS; do
    [[ $monitor =~ ^(\*?)([A-Za-z0-9-]+):([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]]
    [[ -z ${BASH_REMATCH[1]} ]] || primary=${#names[@]}
    names+=("${BASH_REMATCH[2]}") mw+=("${BASH_REMATCH[3]}") mh+=("${BASH_REMATCH[4]}")
    mx+=("${BASH_REMATCH[5]}") my+=("${BASH_REMATCH[6]}")
    factor=$(tr ';' '\n' <<<"$factors" | sed -n "s/^${BASH_REMATCH[2]}=//p")
    [[ -n $factor ]] || e2e_die "monitor ${BASH_REMATCH[2]} has no factor in '$factors'"
    mf+=("$factor")
done
[[ -n $primary ]] || e2e_die "no primary monitor in '$E2E_MONITORS'"
e2e_section "$E2E_WM on monitors $E2E_MONITORS at $factors"

enlarged() { awk -v f="$1" -v w="$2" -v h="$3" 'BEGIN {printf "%d %d\n", w * f + 0.5, h * f + 0.5}'; }
device() { awk -v f="$1" -v x="$2" -v y="$3" 'BEGIN {printf "%d %d\n", (x + 0.5) * f, (y + 0.5) * f}'; }

# The Fly window drawn by the program itself at each factor.
shots="$(dirname "$KOVRA")/kovra-shots"
require "the window renderer next to the program" test -x "$shots"
declare -A flyPicture flySize
for factor in "${mf[@]}"; do
    dir="$E2E_TMP/at$factor"
    [[ -z ${flyPicture[$factor]:-} ]] || continue
    QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=$factor "$shots" "$dir" >/dev/null 2>"$dir.log" ||
        e2e_die "kovra-shots at $factor: $(cat "$dir.log")"
    flyPicture[$factor]="$dir/form4.png"
    flySize[$factor]=$(enlarged "$factor" 1024 749)
done

# on_monitor ID I: the window's frame lies wholly on monitor I.
on_monitor() {
    local fx fy fw fh i=$2
    read -r fx fy fw fh < <(window_frame_geometry "$1")
    ((fx >= mx[i] && fx + fw <= mx[i] + mw[i] && fy >= my[i] && fy + fh <= my[i] + mh[i]))
}
# across_monitor ID I: the frame lies across monitor I from side to side (it may be taller).
across_monitor() {
    local fx fw i=$2
    read -r fx _ fw _ < <(window_frame_geometry "$1")
    ((fx >= mx[i] && fx + fw <= mx[i] + mw[i]))
}
# placed_on ID I: wholly on monitor I where the frame fits it, else across it from its top.
placed_on() {
    local fw fh i=$2
    read -r _ _ fw fh < <(window_frame_geometry "$1")
    if ((fh <= mh[i])); then on_monitor "$1" "$i"; else across_monitor "$1" "$i"; fi
}
# centred_on ID I W H: the client position of a window of W x H centred on monitor I by its outer size.
centred_on() {
    local left right top bottom i=$2 fx fy
    read -r left right top bottom < <(window_frame_extents "$1")
    fx=$(((mw[i] - $3 - left - right) / 2)) fy=$(((mh[i] - $4 - top - bottom) / 2))
    ((fx >= 0)) || fx=0
    ((fy >= 0)) || fy=0
    echo "$((mx[i] + fx + left)) $((my[i] + fy + top))"
}
client_size() { window_geometry "$1" | cut -d' ' -f3-; }
sized() { [[ $(client_size "$1") == "$2" ]]; }  # ID "W H"
# shows_picture ID FACTOR: the window's client area on the screen, as far as the screen shows it, is the
# window drawn at FACTOR. Its first frames may still be on the way (a loaded machine): looked at again
# until they are there.
differing='' looks=0
shows_picture() {
    local shot gx gy w h screenW screenH
    read -r gx gy w h < <(window_geometry "$1")
    [[ "$w $h" == "${flySize[$2]}" ]] || {
        differing="all (${w}x${h})"
        return 1
    }
    # An enlarged window may be taller than its monitor: its bottom rows are then off the screen.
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
    # The pointer at the first monitor's corner: over no button of the program, which would show it lit.
    xdotool mousemove $((mx[0] + 5)) $((my[0] + mh[0] - 5))
    check_eq "$1: the Fly window is its design at $3" "${flySize[$3]}" "$(client_size "$2")"
    differing=unmeasured
    e2e_poll "$E2E_WAIT_SECONDS" shows_picture "$2" "$3" || true
    check "$1: it shows the window drawn at $3, whole ($differing pixels differ by more than 12 %)" \
        shows_picture "$2" "$3"
}
# shown_again_in_place ID I: closed by the window manager and shown again by its sphere, the Fly window
# is where it was, at monitor I's factor.
shown_again_in_place() {
    local at
    at=$(settled_pos "$1")
    wmctrl -i -c "$1"
    window_wait_hidden "$1" || e2e_fail "Fly hidden by a close"
    # shellcheck disable=SC2086
    click_at "$KOVRA_MAIN" $flySphere
    window_wait_viewable Fly >/dev/null || e2e_fail "Fly shown again by its sphere"
    e2e_poll "$E2E_WAIT_SECONDS" client_at "$1" "$at" || true
    check_eq "shown again where it was left on ${names[$2]}" "$at" "$(settled_pos "$1")"
    check_factor "shown again on ${names[$2]}" "$1" "${mf[$2]}"
}

export QT_SCREEN_SCALE_FACTORS=$factors
kovra_start
p=$primary
flySphere=$(device "${mf[p]}" 551 475)

e2e_section "first showing: on the primary monitor ${names[p]}, at its factor, centred by the outer size"
read -r mainW mainH < <(enlarged "${mf[p]}" 1024 753)
check_eq "the main menu is its design at ${mf[p]}" "$mainW $mainH" "$(client_size "$KOVRA_MAIN")"
mainPlace=$(centred_on "$KOVRA_MAIN" "$p" "$mainW" "$mainH")
e2e_poll "$E2E_WAIT_SECONDS" client_at "$KOVRA_MAIN" "$mainPlace" || true
check_eq "the main menu is centred on ${names[p]}" "$mainPlace" "$(settled_pos "$KOVRA_MAIN")"
check "it lies on ${names[p]} alone" placed_on "$KOVRA_MAIN" "$p"

# shellcheck disable=SC2086
click_at "$KOVRA_MAIN" $flySphere
fly=$(window_wait_viewable Fly) || e2e_die "Fly did not show"
e2e_poll "$E2E_WAIT_SECONDS" e2e_quiet window_frame_extents "$fly" || true
e2e_poll "$E2E_WAIT_SECONDS" sized "$fly" "${flySize[${mf[p]}]}" || true
read -r flyW flyH <<<"${flySize[${mf[p]}]}"
flyAt=$(centred_on "$fly" "$p" "$flyW" "$flyH")
e2e_poll "$E2E_WAIT_SECONDS" client_at "$fly" "$flyAt" || true
check_eq "the Fly window is centred on ${names[p]} by its outer size" "$flyAt" "$(settled_pos "$fly")"
check "it lies on ${names[p]} alone" placed_on "$fly" "$p"
check_factor "first showing" "$fly" "${mf[p]}"

jetpackShown=
for ((i = 0; i < ${#names[@]}; i++)); do
    ((i != p)) || continue
    e2e_section "dragged by its title bar to ${names[i]}: at ${mf[i]}"
    read -r fx fy _ _ < <(window_frame_geometry "$fly")
    drag_title "$fly" $((mx[i] + 100 - fx)) $((my[i] + 20 - fy))
    check_factor "on ${names[i]}" "$fly" "${mf[i]}"
    check "it lies on ${names[i]} alone" placed_on "$fly" "$i"
    if [[ -z $jetpackShown ]]; then
        jetpackShown=yes
        e2e_section "first shown from the Fly window on ${names[i]}: centred on that monitor, at ${mf[i]}"
        jetpack="The Jetpack Helmet:"
        # shellcheck disable=SC2046
        click_at "$fly" $(device "${mf[i]}" 759 512)  # "View Jetpack Helmet"
        if jet=$(window_wait_viewable "$jetpack"); then
            read -r jetW jetH < <(enlarged "${mf[i]}" 1024 753)
            e2e_poll "$E2E_WAIT_SECONDS" e2e_quiet window_frame_extents "$jet" || true
            e2e_poll "$E2E_WAIT_SECONDS" sized "$jet" "$jetW $jetH" || true
            check_eq "the Jetpack Helmet window is its design at ${mf[i]}" "$jetW $jetH" "$(client_size "$jet")"
            jetAt=$(centred_on "$jet" "$i" "$jetW" "$jetH")
            e2e_poll "$E2E_WAIT_SECONDS" client_at "$jet" "$jetAt" || true
            check_eq "it is centred on ${names[i]} by its outer size" "$jetAt" "$(settled_pos "$jet")"
            check "it lies on ${names[i]} alone" placed_on "$jet" "$i"
            wmctrl -i -c "$jet"
            window_wait_hidden "$jet" || e2e_fail "the Jetpack Helmet window hidden by a close"
        else
            e2e_fail "\"View Jetpack Helmet\" shows its window"
        fi
    fi
    shown_again_in_place "$fly" "$i"
done

e2e_section "moved by the window manager back to ${names[p]}: at ${mf[p]}"
xdotool windowmove "$fly" $((mx[p] + 220)) $((my[p] + 40))
check_factor "on ${names[p]}" "$fly" "${mf[p]}"
check "it lies on ${names[p]} alone" placed_on "$fly" "$p"
shown_again_in_place "$fly" "$p"

e2e_section "the main menu, Alt+dragged toward ${names[0]}, stays at its place and its factor"
wmctrl -i -c "$fly"
window_wait_hidden "$fly" || e2e_fail "Fly hidden by a close"
xdotool windowactivate "$KOVRA_MAIN" 2>/dev/null || true
wait_active "$KOVRA_MAIN" || true
pointer_to "$KOVRA_MAIN" 100 100
apart_from_last_press
# KWin offers the move on every window (it ignores the Motif functions): the main menu goes back home
# once the player lets go; the other window managers refuse it.
xdotool keydown alt mousedown 1
for x in $((mx[p] + 50)) $((mx[0] + 600)) $((mx[0] + 300)); do
    sleep 0.05
    xdotool mousemove "$x" 300
done
sleep 0.05
xdotool mouseup 1 keyup alt
note_press
e2e_poll "$E2E_WAIT_SECONDS" client_at "$KOVRA_MAIN" "$mainPlace" || true
check_eq "the main menu is at its place" "$mainPlace" "$(settled_pos "$KOVRA_MAIN")"
e2e_poll "$E2E_WAIT_SECONDS" sized "$KOVRA_MAIN" "$mainW $mainH" || true
check_eq "it is its design at ${mf[p]}" "$mainW $mainH" "$(client_size "$KOVRA_MAIN")"
kovra_stop
e2e_finish
