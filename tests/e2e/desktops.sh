#!/usr/bin/env bash
# The windows under the window managers of the common desktops, at the two usual screen sizes and at
# enlarged densities: where a window first shows, that it comes back where the player left it (also partly
# off the screen) over several closes and after minimising the program, where the keyboard goes after a
# window or an error box closes, that the main menu does not move, and that the program keeps one taskbar
# entry.
# tests/CMakeLists.txt makes one end-to-end test of each row below; they run side by side, each on its
# own display. run_e2e.sh gives the row's window manager, screen and density (E2E_WM, E2E_SCREEN,
# E2E_DENSITY).
#
# row  window manager  screen[@density]  a re-shown window partly off the screen comes back
# row: openbox         1024x768x24       exact
# row: openbox         1280x1024x24      exact
# row: xfwm4           1024x768x24       exact
# row: xfwm4           1280x1024x24      exact
# row: kwin            1024x768x24       exact
# row: kwin            1280x1024x24      exact
# row: mutter          1024x768x24       exact
# row: mutter          1280x1024x24      onscreen
# row: openbox         1280x1024x24@1.25 exact
# row: openbox         2560x1600x24@2    exact
# row: xfwm4           1280x1024x24@1.25 exact
# row: xfwm4           2560x1600x24@2    exact
# row: kwin            1280x1024x24@1.25 exact
# row: kwin            1920x1200x24@1.5  exact
# row: mutter          1280x1024x24@1.25 onscreen
# row: mutter          1920x1200x24@1.5  onscreen
#
# The density (1 where none is given) is the desktop's scale, Xft.dpi 96 times it: every window is its
# design enlarged that many times, and every position on the screen, every frame and every move is in
# device pixels.
#
# "onscreen": mutter keeps a window that fits the screen wholly on it at every mapping and refuses every
# request to put it back; it comes back at the nearest place wholly on the screen, at every cycle.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=lib.sh
source "$here/lib.sh"

wm=${E2E_WM:-openbox}
density=${E2E_DENSITY:-1}
read -r screenW screenH < <(screen_size)
# The row's screen is WxHxD, or WxHxD@DENSITY at a density other than 1.
offscreen=$(awk -v wm="$wm" -v screen="${screenW}x${screenH}" -v density="$density" '
    $1 == "#" && $2 == "row:" && $3 == wm {
        at = index($4, "@"); size = at ? substr($4, 1, at - 1) : $4; d = at ? substr($4, at + 1) : "1"
        if (index(size, screen "x") == 1 && d == density) print $5
    }' "${BASH_SOURCE[0]}")
[[ -n $offscreen ]] || e2e_die "no row for $wm at ${screenW}x${screenH}, density $density"
e2e_section "$wm at ${screenW}x${screenH}, density $density"

# device X...: the device pixels under the middle of the given design pixels.
device() {
    local value out=()
    for value in "$@"; do out+=("$(awk -v r="$density" -v v="$value" 'BEGIN {printf "%d", (v + 0.5) * r}')"); done
    echo "${out[*]}"
}
declare -A sphere=([Scenario]="$(device 463 243)" [Controls]="$(device 715 291)" [Fly]="$(device 551 475)")
viewJetpack=$(device 759 512)  # in the Fly window
printButton=$(device 511 20)   # in a cockpit diagram window
jetpack="The Jetpack Helmet:"

centred() {  # SCREEN OUTER: (screen - outer) div 2, raised to 0
    local left=$((($1 - $2) / 2))
    echo $((left < 0 ? 0 : left))
}
nearest_on_screen() {  # FRAME OUTER SCREEN EXTENT: the client coordinate of the frame moved onto the screen
    local frame=$1
    ((frame <= $3 - $2)) || frame=$(($3 - $2))
    ((frame >= 0)) || frame=0
    echo $((frame + $4))
}
# wait_client_at ID "X Y": the window manager's last word and the program's answer to it come after the
# mapping; true once the client area is there.
wait_client_at() { e2e_poll "$E2E_WAIT_SECONDS" client_at "$1" "$2"; }
show_from_main() {  # TITLE: clicks its sphere; prints the window's id
    # shellcheck disable=SC2086
    click_at "$KOVRA_MAIN" ${sphere[$1]}
    window_wait_viewable "$1"
}
# close_window ID: closes it and waits until it is hidden and the window manager has let go of its frame
# (it gives the client back to the root window), so that the next click reaches the window beneath.
close_window() {
    wmctrl -i -c "$1" && window_wait_hidden "$1" || return 1
    e2e_poll "$E2E_WAIT_SECONDS" frame_released "$1" || e2e_log "the frame of $1 stays after its close"
}
# frame_released ID: the window manager has given the window back to the root window, or the window is
# gone (its program ended at the close: xmessage does), frame and all.
frame_released() {
    local frame
    if frame=$(window_frame "$1" 2>/dev/null); then
        [[ $frame == "$1" ]]
    elif xwininfo -id "$1" >/dev/null 2>&1; then
        return 1
    fi
}

export CUPS_SERVER="$E2E_TMP/no-scheduler/cups.sock"  # printing fails: the error box
kovra_start
one_taskbar_entry "at start"

# ---------------------------------------------------------------------------------------------------
e2e_section "first showing: centred by the outer size, clamped at 0"
read -r _ _ mainW mainH < <(window_geometry "$KOVRA_MAIN")
check_eq "the main menu (no frame, ${mainW}x${mainH}) is centred" \
    "$(centred "$screenW" "$mainW") $(centred "$screenH" "$mainH")" "$(client_pos "$KOVRA_MAIN")"
frames_watch_start
for title in Fly Controls; do
    id=$(show_from_main "$title") || {
        e2e_fail "$title shown by its sphere"
        continue
    }
    e2e_poll "$E2E_WAIT_SECONDS" e2e_quiet window_frame_extents "$id" || true
    read -r left right top bottom < <(window_frame_extents "$id")
    read -r _ _ cw ch < <(window_geometry "$id")
    outerW=$((cw + left + right)) outerH=$((ch + top + bottom))
    fx=$(centred "$screenW" "$outerW") fy=$(centred "$screenH" "$outerH")
    wait_client_at "$id" "$((fx + left)) $((fy + top))" || true
    check_eq "$title client area at the centred frame ($fx,$fy, outer ${outerW}x${outerH}) + the extents" \
        "$((fx + left)) $((fy + top))" "$(client_pos "$id")"
    check_not "$title is not maximised" grep -q MAXIMIZED <<<"$(window_net_state "$id")"
    frame=$(window_frame "$id")
    framePlace=$(window_frame_geometry "$id" | cut -d' ' -f1-2)
    close_window "$id" || e2e_fail "$title hidden by a close"
    # What the X server shows is what the player sees only without a compositor: KWin (run without one
    # here) and mutter (always one) create and map a frame at a provisional spot before they place it.
    # Under KWin the frame's one move is from that spot to its place; a second one is a visible jump (a
    # window placed by its client size, then moved by the title height).
    positions=$(frame_positions_while_mapped "$frame" | paste -sd ',')
    e2e_log "$title frame positions while mapped: $positions"
    if [[ $wm == openbox || $wm == xfwm4 ]]; then
        check_eq "$title appeared at its place and stayed there" "$framePlace" "$positions"
    elif [[ $wm == kwin ]]; then
        placed=${positions#*,}
        [[ $positions == *,* ]] || placed=$positions
        check_eq "$title was placed once, at its place, and stayed there" "$framePlace" "$placed"
    fi
done
one_taskbar_entry "after the first showings"
untitled_clients() {
    local id
    for id in $(root_window_list _NET_CLIENT_LIST); do
        [[ -n $(xprop -id "$id" -notype WM_NAME | sed -n 's/^WM_NAME = "\(.\+\)"$/\1/p') ]] || echo "$id"
    done
}
# Where the window manager tells the frame only for a mapped window, the program learns it from a window
# of its own that nobody sees; it must be gone.
check_eq "no untitled window of the program left" "" "$(untitled_clients | paste -sd ' ')"

# ---------------------------------------------------------------------------------------------------
e2e_section "re-shown where left, over three cycles"
fly=$(show_from_main Fly) || e2e_die "Fly did not show"
#   spot  title-bar drag
while read -r spot dx dy <&3; do
    read -r extL extR extT extB < <(window_frame_extents "$fly")
    read -r cx cy cw ch < <(window_geometry "$fly")
    outerW=$((cw + extL + extR)) outerH=$((ch + extT + extB))
    if [[ $spot == on ]]; then
        # On the screen means wholly on it: a window nearly as large as the screen moves less, or not at all
        # that way.
        roomX=$((screenW - (cx - extL) - outerW)) roomY=$((screenH - (cy - extT) - outerH))
        ((dx <= roomX)) || dx=$((roomX > 0 ? roomX : 0))
        ((dy <= roomY)) || dy=$((roomY > 0 ? roomY : 0))
    fi
    # By the right part of the title bar: held there, the pointer stays on the screen for a drag to the left.
    drag_title "$fly" "$dx" "$dy" 3/4
    left=$(settled_pos "$fly")
    e2e_log "$spot: left at $left"
    for cycle in 1 2 3; do
        close_window "$fly" || e2e_fail "$spot cycle $cycle: Fly hidden"
        show_from_main Fly >/dev/null || e2e_fail "$spot cycle $cycle: Fly shown again"
        if [[ $spot == off && $offscreen == onscreen ]]; then
            read -r lx ly <<<"$left"
            nearest="$(nearest_on_screen "$((lx - extL))" "$outerW" "$screenW" "$extL")"
            nearest+=" $(nearest_on_screen "$((ly - extT))" "$outerH" "$screenH" "$extT")"
            check_eq "$spot cycle $cycle: back at the nearest place wholly on the screen" "$nearest" \
                "$(settled_pos "$fly")"
        else
            wait_client_at "$fly" "$left" || true
            check_eq "$spot cycle $cycle: back where it was left" "$left" "$(client_pos "$fly")"
        fi
    done
done 3<<'EOF'
on   40  30
off  -400 60
EOF
left=$(settled_pos "$fly")

e2e_section "minimise and restore the program"
xdotool windowminimize "$KOVRA_MAIN"
check "the main window is iconified" e2e_poll "$E2E_WAIT_SECONDS" window_iconic "$KOVRA_MAIN"
check "Fly vanishes with it" window_wait_hidden "$fly"
wmctrl -i -a "$KOVRA_MAIN"
check "Fly comes back" e2e_poll "$E2E_WAIT_SECONDS" window_viewable "$fly"
wait_client_at "$fly" "$left" || true
check_eq "Fly comes back where it was" "$left" "$(client_pos "$fly")"
# The active window named before the minimise (Fly) stays named until the window manager has taken in
# the restore: Fly counts as active once it has kept the keyboard through the restore's activations.
check "Fly is active again" e2e_poll "$E2E_WAIT_SECONDS" stays_active "$fly" 500
check_eq "Fly lies above the main window" "$KOVRA_MAIN $fly" "$(stacking_of "$KOVRA_MAIN" "$fly" | paste -sd ' ')"
one_taskbar_entry "after restoring"
# free_spot_on_main: a spot of the main menu (device pixels in it) outside every hot spot where the
# pointer, put there, is over the main menu itself and not over Fly, wherever the window manager left
# Fly; the pointer stays there, as a player's rests before a click.
free_spot_on_main() {
    local spot under
    for spot in "1000 100" "1000 700" "10 100" "10 700" "500 10" "500 745" "500 2" "500 751"; do
        # shellcheck disable=SC2086
        spot=$(device $spot)
        # shellcheck disable=SC2086
        pointer_to "$KOVRA_MAIN" $spot
        under=$(xdotool getmouselocation --shell | sed -n 's/^WINDOW=//p')
        if [[ $under == "$KOVRA_MAIN" ]]; then
            echo "$spot"
            return 0
        fi
    done
    e2e_log "Fly covers every free spot of the main menu"
    device 1000 100
}
# Right after the restore the player goes to the main menu, by the window manager's key or by a click
# on the part that Fly, left partly off the screen, leaves free: it keeps the keyboard, Fly stays below.
# Alt+Tab goes from window to window under openbox and xfwm4; mutter's goes to another application,
# and KWin's needs its shortcut service, which this desktop does not run.
# Under mutter the click is left out: there the stacking after a restore was not found to settle in
# a bounded time (a click at a spot the pointer had found over the main menu reached Fly now and then).
ways=(click)
[[ $wm != openbox && $wm != xfwm4 ]] || ways=(alt+Tab click)
[[ $wm != mutter ]] || ways=()
for how in "${ways[@]}"; do
    if [[ $how == click ]]; then
        xdotool windowactivate "$fly" 2>/dev/null || true
        require "Fly is active" wait_active "$fly"
        xdotool windowminimize "$KOVRA_MAIN"
        require "minimised again" e2e_poll "$E2E_WAIT_SECONDS" window_iconic "$KOVRA_MAIN"
        wmctrl -i -a "$KOVRA_MAIN"
        require "Fly back on top" e2e_poll "$E2E_WAIT_SECONDS" window_is_active "$fly"
        # mutter does not focus a window clicked within a moment of the restore's activations: the
        # click waits until Fly has kept the keyboard for half a second.
        require "and keeps the keyboard" e2e_poll "$E2E_WAIT_SECONDS" stays_active "$fly" 500
        # A player's pointer reaches the spot before the button goes down; mutter focuses a window
        # clicked by a pointer that jumped onto it only after it has seen the pointer arrive there.
        spot=$(free_spot_on_main)
        sleep 0.3
        # shellcheck disable=SC2086
        click_at "$KOVRA_MAIN" $spot
    else
        xdotool key alt+Tab
    fi
    check "$how after a restore: the main menu has the keyboard" wait_active "$KOVRA_MAIN" 3
    check "$how after a restore: and keeps it" stays_active "$KOVRA_MAIN"
    check_eq "$how after a restore: Fly stays below" "$fly $KOVRA_MAIN" \
        "$(stacking_of "$KOVRA_MAIN" "$fly" | paste -sd ' ')"
done
xdotool windowactivate "$fly" 2>/dev/null || true
require "Fly is active for what follows" wait_active "$fly"

# ---------------------------------------------------------------------------------------------------
e2e_section "the keyboard goes to the window beneath the one that closes"
# shellcheck disable=SC2086
click_at "$fly" $viewJetpack
jet=$(window_wait_viewable "$jetpack") || e2e_die "the Jetpack Helmet window did not show"
require "the Jetpack Helmet window is active" wait_active "$jet"
xdotool key --clearmodifiers alt+F4
if ! window_wait_hidden "$jet" 3; then
    e2e_log "alt+F4 did not close the window under $wm; closing it through the window manager"
    close_window "$jet"
fi
check "Fly, beneath it, is active" wait_active "$fly"
check_not "the main window is not" window_is_active "$KOVRA_MAIN"

e2e_section "after an error box the window that had the keyboard has it again"
# shellcheck disable=SC2086
click_at "$fly" $viewJetpack
jet=$(window_wait_viewable "$jetpack") || e2e_die "the Jetpack Helmet window did not show again"
require "the Jetpack Helmet window is active" wait_active "$jet"
# shellcheck disable=SC2086
click_at "$jet" $printButton
box=$(e2e_poll "$E2E_WAIT_SECONDS" e2e_quiet error_box && error_box) || e2e_die "no error box after Print"
check "the error box is active" wait_active "$box"
one_taskbar_entry "with the error box open"
xdotool key --clearmodifiers Return
check "OK closes the box" window_wait_hidden "$box"
check "the Jetpack Helmet window is active again" wait_active "$jet"

# Only the main window is in the window manager's Alt+Tab list (the others have no taskbar entry):
# the keyboard's way back from another program leads there, and the program hands the keyboard on to
# the window that had it. KWin's Alt+Tab needs its shortcut service; mutter's goes by application.
if [[ $wm == openbox || $wm == xfwm4 ]]; then
    e2e_section "Alt+Tab back from another program gives the keyboard to the window that had it"
    xmessage -name other -title "another program" "another program" &
    echo "$!" >>"$E2E_TMP/pids"
    other_shown() {
        local id
        for id in $(xdotool search --name '^another program$' 2>/dev/null); do
            window_viewable "$id" && other=$id && return 0
        done
        return 1
    }
    other=
    e2e_poll "$E2E_WAIT_SECONDS" other_shown || e2e_die "the other program's window did not show"
    xdotool windowactivate "$other" 2>/dev/null || true
    require "the other program is active" wait_active "$other"
    xdotool key alt+Tab
    check "Alt+Tab back: the Jetpack Helmet window has the keyboard" wait_active "$jet" 3
    check "Alt+Tab back: and keeps it" stays_active "$jet"
    close_window "$other"
    window_wait_hidden "$other" || true
    xdotool windowactivate "$jet" 2>/dev/null || true
    wait_active "$jet" || true
fi

# ---------------------------------------------------------------------------------------------------
e2e_section "the main menu stays where it is"
close_window "$jet"
close_window "$fly"
xdotool windowactivate "$KOVRA_MAIN" 2>/dev/null || true
wait_active "$KOVRA_MAIN" || true
home=$(client_pos "$KOVRA_MAIN")
pointer_to "$KOVRA_MAIN" 100 100
for modifier in alt super; do
    apart_from_last_press
    xdotool keydown "$modifier" mousedown 1
    sleep 0.05
    xdotool mousemove_relative 30 30
    sleep 0.05
    xdotool mousemove_relative 30 30
    sleep 0.05
    xdotool mouseup 1 keyup "$modifier"
    note_press
    check_eq "$modifier+drag does not move it" "$home" "$(settled_pos "$KOVRA_MAIN")"
    pointer_to "$KOVRA_MAIN" 100 100
done
xdotool key --clearmodifiers alt+F7
sleep 0.1
xdotool mousemove_relative 40 40
sleep 0.1
xdotool click 1
check_eq "alt+F7 does not move it" "$home" "$(settled_pos "$KOVRA_MAIN")"

check "the program still runs" kovra_running
read -r mainX mainY < <(client_pos "$KOVRA_MAIN")
read -r mainFrameX mainFrameY mainFrameW mainFrameH < <(window_frame_geometry "$KOVRA_MAIN")
kovra_stop

# ---------------------------------------------------------------------------------------------------
# At 1024x768 Fly's frame lies at the screen's top edge whether its height is known or not.
if [[ $wm == kwin ]] && ((screenH > 768)); then
    e2e_section "a window opened at once after the start shows at its place"
    # KWin tells the frame of a mapped window only; the program learns it from a window of its own just
    # after the main menu's first frame. A click that comes sooner must not make Fly show off by the
    # title's height and then jump. KWin is held still from the main menu's mapping until after the
    # click (as a busy desktop is slow), so that the click surely comes first.
    read -r sx sy <<<"${sphere[Fly]}"
    xdotool mousemove $((mainX + sx)) $((mainY + sy))
    apart_from_last_press
    exec 4< <(tail -n0 -F "$E2E_XEV_LOG" 2>/dev/null)
    QT_QPA_PLATFORM=xcb "$KOVRA" >"$E2E_TMP/kovra.early.log" 2>&1 &
    KOVRA_PID=$!
    echo "$KOVRA_PID" >>"$E2E_TMP/pids"
    # Until the main menu's frame is mapped (KWin maps a frame at 0,0 first) and at its place.
    declare -A mappedFrames=()
    mainFrame='' kind=''
    while read -r -t "$E2E_WAIT_SECONDS" line <&4; do
        if [[ $line == *" event, "* ]]; then
            kind=${line%% *}
            continue
        fi
        [[ $line =~ window\ (0x[0-9a-f]+) ]] || continue
        [[ $kind != MapNotify ]] || mappedFrames[${BASH_REMATCH[1]}]=1
        if [[ $kind == ConfigureNotify &&
            $line == *"($mainFrameX,$mainFrameY), width $mainFrameW, height $mainFrameH"* ]]; then
            mainFrame=${BASH_REMATCH[1]}
        fi
        [[ -z $mainFrame || -z ${mappedFrames[$mainFrame]:-} ]] || break
    done
    kill -STOP "$E2E_WM_PID"
    exec 4<&-
    xdotool click 1
    sleep 0.02
    kill -CONT "$E2E_WM_PID"
    fly=$(window_wait_viewable Fly) || e2e_die "Fly did not show after an early click"
    e2e_poll "$E2E_WAIT_SECONDS" e2e_quiet window_frame_extents "$fly" || true
    frame=$(window_frame "$fly")
    framePlace=$(settled_pos "$frame")
    read -r left right top bottom < <(window_frame_extents "$fly")
    read -r _ _ cw ch < <(window_geometry "$fly")
    close_window "$fly" || e2e_fail "Fly hidden by a close"
    positions=$(frame_positions_while_mapped "$frame" | paste -sd ',')
    e2e_log "early Fly frame positions while mapped: $positions"
    placed=${positions#*,}
    [[ $positions == *,* ]] || placed=$positions
    check_eq "Fly was placed once, at its place, and stayed there" "$framePlace" "$placed"
    check_eq "at the frame centred by its outer size" \
        "$(centred "$screenW" $((cw + left + right))) $(centred "$screenH" $((ch + top + bottom)))" "$framePlace"
    kovra_stop
fi
e2e_finish
