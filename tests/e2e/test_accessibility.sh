#!/usr/bin/env bash
# The program through the desktop's accessibility bus, as a screen reader or a voice-control tool uses it,
# without one mouse event: a private bus launcher with accessibility switched on, and a pyatspi client
# (atspi_client.py) that walks every window it shows (roles, names, boxes against the design's at the
# desktop's density, the texts) and presses its buttons: the main menu to the briefing, the controls
# sheet and the Fly window, both cockpit diagrams and a print of each to a private scheduler, then a
# launch of a stand-in simulator, pressed twice, that starts once and ends the program. Then at 150 %
# and 200 % the boxes again, in device pixels, and Quit.
# screen: 2100x1600x24
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [[ -z ${KOVRA_CUPS_OUT:-} ]]; then
    exec "$here/../cups/with_cupsd.sh" bash "${BASH_SOURCE[0]}" "$@"
fi
# shellcheck source=lib.sh
source "$here/lib.sh"
launcher=/usr/libexec/at-spi-bus-launcher
client=("/usr/bin/python3" "$here/atspi_client.py")
require "the bus launcher (package at-spi2-core)" test -x "$launcher"
require "pyatspi (package python3-pyatspi)" /usr/bin/python3 -c 'import pyatspi'

# The desktop's accessibility: a session bus of the test's own, the launcher with its registry, and the
# switch a desktop turns on when a screen reader runs.
e2e_session_bus accessibility
echo "$E2E_DBUS_PID" >>"$E2E_TMP/pids"
"$launcher" --launch-immediately >"$E2E_TMP/atspi.log" 2>&1 &
echo $! >>"$E2E_TMP/pids"
bus_up() { dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress; }
require "the accessibility bus comes up" e2e_poll "$E2E_WAIT_SECONDS" e2e_quiet bus_up
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
    string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null

# A stand-in simulator in the folder the launch buttons name: it records its arguments and ends.
export WINEPREFIX="$E2E_TMP/prefix"
runs="$E2E_TMP/runs"
mkdir -p "$WINEPREFIX/drive_c/Kovra" "$runs"
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >"%s/$$"\n' "$runs" >"$WINEPREFIX/drive_c/Kovra/fly.exe"
chmod 755 "$WINEPREFIX/drive_c/Kovra/fly.exe"

factor=1
tree() { "${client[@]}" tree; }
press() { "${client[@]}" press "$@"; }

# window_tree TITLE: that window's objects down to its elements' own parts (a text box's text), each
# "DEPTH|ROLE|NAME|X Y W H|ACTIONS" with the box in device pixels counted from the window's own box on
# the bus; that box's corner, checked against the X server's, is the first line as "X Y".
window_tree() {
    tree | awk -F'|' -v title="$1" '
        $1 == 0 { inside = ($3 == title); if (inside) { split($4, o, " "); print o[1], o[2] } }
        inside && $1 <= 2 {
            split($4, b, " ")
            print $1 "|" $2 "|" $3 "|" b[1] - o[1] " " b[2] - o[2] " " b[3] " " b[4] "|" $5
        }'
}

# text_of TITLE ROLE NAME: the text of that object of the window, its lines joined by \n.
text_of() {
    tree | awk -F'|' -v title="$1" -v role="$2" -v name="$3" '
        $1 == 0 { inside = ($3 == title) } inside && $2 == role && $3 == name { print $7; exit }'
}

# scaled: the design's "DEPTH|ROLE|NAME|L T W H|ACTIONS" rows with each box's edges in device pixels at
# $factor.
scaled() {
    awk -F'|' -v f="$factor" '
        function r(v) { return int(v * f + 0.5) }
        NF {
            split($4, b, " ")
            print $1 "|" $2 "|" $3 "|" r(b[1]) " " r(b[2]) " " r(b[1] + b[3]) - r(b[1]) " " \
                r(b[2] + b[4]) - r(b[2]) "|" $5
        }'
}

# near A B: two "X Y" places within a device pixel of each other. Qt keeps a window's place in its
# logical pixels, which above 1 can fall between device pixels: the corner on the bus may be a pixel off.
near() {
    local ax ay bx by
    read -r ax ay <<<"$1"
    read -r bx by <<<"$2"
    ((ax - bx <= 1 && bx - ax <= 1 && ay - by <= 1 && by - ay <= 1))
}

check_window() {  # TITLE, with the design's rows on standard input
    local expected actual corner
    expected=$(scaled)
    window_tree "$1" >"$E2E_TMP/window.tree"
    actual=$(tail -n +2 "$E2E_TMP/window.tree")
    corner=$(head -n1 "$E2E_TMP/window.tree")
    check_eq "\"$1\" at $factor: roles, names, boxes and actions in painting order" "$expected" "$actual"
    check "\"$1\" at $factor: its box on the bus lies where the X server has it ($corner)" \
        near "$corner" "$(client_pos "$(window_viewable_titled "$1")")"
}

shows() { e2e_quiet window_viewable_titled "$1"; }
press_and_wait() {  # WINDOW BUTTON TITLE: presses, then waits for the window of that title
    press "$1" "$2"
    e2e_poll "$E2E_WAIT_SECONDS" shows "$3" || e2e_die "\"$3\" did not show after a press on \"$2\""
}
on_bus() { e2e_quiet "${client[@]}" focus kovra; }

main_rows() {
    cat <<'ROWS'
0|frame|kovra|0 0 1024 753|
1|image||0 0 1024 753|
1|push button|Intro|408 192 105 105|press
1|push button|Quit|760 432 113 105|press
1|push button|Controls|616 216 169 145|press
1|push button|Fly|448 392 193 169|press
ROWS
}

fly_rows() {
    cat <<'ROWS'
0|frame|Fly|0 0 1024 749|
1|push button|View Jetpack Helmet|683 496 153 33|press
1|push button|Fly Jetpack|669 608 180 60|press
1|push button|View Kovrajet Cockpit|192 496 153 33|press
1|push button|Fly Kovrajet|178 600 180 60|press
1|panel||539 112 441 210|
2|image|Jetpack|545 118 429 198|
1|panel||40 112 441 210|
2|image|Kovrajet|44 116 433 202|
1|panel||56 31 937 42|SetFocus
2|text||58 33 933 38|SetFocus
1|panel||640 336 234 81|SetFocus
2|text||642 338 230 77|SetFocus
1|panel||144 336 234 81|SetFocus
2|text||146 338 230 77|SetFocus
ROWS
}

# ---------------------------------------------------------------------------------------------------
e2e_section "the main menu, the briefing and the controls sheet"
kovra_start
e2e_poll "$E2E_WAIT_SECONDS" on_bus || e2e_die "kovra is not on the accessibility bus"
main_rows | check_window kovra
check_eq "the main menu's picture reads its title lines" \
    'KOVRA\nARDEN AND ZEXIS: THE TWIN CITIES WAR\nA FLIGHT COMBAT BY THE KOVRA TEAM' "$(text_of kovra image '')"

press_and_wait kovra Intro Scenario
check_window Scenario <<<'0|frame|Scenario|0 0 1024 753|
1|image|Scenario briefing|0 0 1024 753|'
briefing=$(text_of Scenario image "Scenario briefing")
check_eq "the briefing reads its seven lines" 7 "$(awk -F'\\\\n' '{print NF}' <<<"$briefing")"
check "the briefing starts with the scene" grep -q '^All life on our planet hangs on one scarce substance' \
    <<<"$briefing"
check "the briefing ends with the call" grep -q '\\nNow go and fight!$' <<<"$briefing"

press_and_wait kovra Controls Controls
sheet=$(text_of Controls image "Controls sheet")
check "the sheet reads its advice first" grep -q '^The simulator is set up for flying by joystick' <<<"$sheet"
check "the sheet reads the left page's entries before the right page's" \
    grep -q 'Fire:  Joystick button 1  or  Enter\\nViews\\n' <<<"$sheet"
check "the sheet ends with the way out of the simulator" grep -q '\\nExit:  Alt+x$' <<<"$sheet"

# ---------------------------------------------------------------------------------------------------
e2e_section "the Fly window, its texts and the focused text box"
events="$E2E_TMP/events"
"${client[@]}" listen >"$events" 2>"$E2E_TMP/listen.log" &
listener=$!
echo "$listener" >>"$E2E_TMP/pids"
listening() { grep -qx ready "$events"; }
require "the listener is on the bus" e2e_poll "$E2E_WAIT_SECONDS" listening
press_and_wait kovra Fly Fly
heard() { grep -qxF "$1" "$events"; }
check "the Fly window opened by a press is announced active" \
    e2e_poll "$E2E_WAIT_SECONDS" heard "window:activate|frame|Fly|0"
check "its first text box is announced focused" \
    e2e_poll "$E2E_WAIT_SECONDS" heard "object:state-changed:focused|text||1"
e2e_stop_pid "$listener"
fly_rows | check_window Fly
check_eq "the first text box reads its line" \
    "Do not be concerned about relative sizes - both the jetpack and the kovrajet are fully competitive and equally potent!" \
    "$(text_of Fly text '')"
check_eq "the Fly window's focus is in the first text box" "text|" "$("${client[@]}" focus Fly)"
check_eq "the focused text box's caret waits at the start, nothing selected" "0|0|" \
    "$("${client[@]}" caret Fly)"
"${client[@]}" select Fly 7 25
check_eq "a selection made through the bus is the text box's, caret at its end" "25|1|be concerned about" \
    "$("${client[@]}" caret Fly)"
check_eq "the three text boxes are read-only and multi-line" 3 \
    "$(tree | awk -F'|' '$2 == "text" && $6 ~ /read-only/ && $6 ~ /multi-line/' | wc -l)"

# ---------------------------------------------------------------------------------------------------
e2e_section "the cockpit diagrams, each printed by a press"
completed() { { lpstat -W completed -o kovra_pdf 2>/dev/null || true; } | wc -l; }
completed_at_least() { (($(completed) >= $1)); }
prints=0
for diagram in "View Jetpack Helmet|The Jetpack Helmet:" "View Kovrajet Cockpit|The Kovrajet Cockpit:"; do
    button=${diagram%%|*} title=${diagram#*|}
    press_and_wait Fly "$button" "$title"
    window_tree "$title" | tail -n +2 >"$E2E_TMP/diagram.tree"
    check "\"$title\" has its Print button" grep -q '^1|push button|Print|[0-9 ]*|press$' "$E2E_TMP/diagram.tree"
    check "\"$title\" has its labels" test "$(grep -c '^1|label|' "$E2E_TMP/diagram.tree")" -ge 2
    press "$title" Print
    prints=$((prints + 1))
    check "the press on Print in \"$title\" completes a job" e2e_poll 60 completed_at_least "$prints"
done
check_eq "the Jetpack diagram's labels" "Altitude Power" \
    "$(window_tree "The Jetpack Helmet:" | tail -n +2 | awk -F'|' '$2 == "label" {print $3}' | paste -sd ' ')"

# ---------------------------------------------------------------------------------------------------
e2e_section "a launch pressed twice starts the simulator once and ends the program"
press Fly "Fly Jetpack" 2
check "the program ends" kovra_wait_exit
check_eq "the program's exit code" 0 "${KOVRA_EXIT:-}"
started() { [[ -n $(ls "$runs") ]]; }
e2e_poll "$E2E_WAIT_SECONDS" started || true
check_eq "one start of the stand-in" 1 "$(find "$runs" -type f | wc -l)"
check_eq "with the Jetpack's arguments" "-pJETPACK -kc3" "$(cat "$runs"/* 2>/dev/null | paste -sd ' ')"

# ---------------------------------------------------------------------------------------------------
e2e_section "at 150 % and 200 %: the boxes in device pixels, and Quit"
for factor in 1.5 2; do
    echo "Xft.dpi: $(e2e_density_dpi "$factor")" | xrdb -merge
    kovra_start
    e2e_poll "$E2E_WAIT_SECONDS" on_bus || e2e_die "kovra is not on the accessibility bus"
    main_rows | check_window kovra
    press_and_wait kovra Fly Fly
    fly_rows | check_window Fly
    press kovra Quit
    check "Quit at $factor ends the program" kovra_wait_exit
    check_eq "the program's exit code after Quit at $factor" 0 "${KOVRA_EXIT:-}"
done

e2e_finish
