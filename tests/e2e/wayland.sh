#!/usr/bin/env bash
# The program on a Wayland session, under weston and under mutter, both headless: with Xwayland there and
# no platform chosen it runs on X11 (Xwayland) with the main menu centred, also on an output at scale 2
# (enlarged by the compositor, or drawn at 2 by the program where the compositor shows X pixels one to
# one); with only the compositor it runs on Qt's wayland platform by itself; a user's
# QT_QPA_PLATFORM=wayland stands although X is there.
# Each row checks which display server the program is connected to (its sockets' peers, and the Wayland
# protocol it speaks), that its main menu shows, and that it ends cleanly without a core file or
# messages on stderr.
# tests/CMakeLists.txt makes one end-to-end test of each row below (E2E_COMPOSITOR, E2E_SESSION); they run
# side by side, each with a compositor, a runtime folder and a session bus of its own.
# wm: none
#
# row  compositor  session          runs on  ended by  output scale  X screen   drawn at
# row: weston      xwayland         xcb      close     1             1280x1024  1
# row: weston      xwayland-scaled  xcb      close     2             1280x1024  1
# row: weston      wayland-only     wayland  term      1             -          -
# row: weston      user-wayland     wayland  term      1             1280x1024  -
# row: mutter      xwayland         xcb      quit      1             1280x1024  1
# row: mutter      xwayland-scaled  xcb      quit      2             2560x2048  2
# row: mutter      wayland-only     wayland  term      1             -          -
# row: mutter      user-wayland     wayland  term      1             1280x1024  -
#
# session: "xwayland" has DISPLAY (the compositor's Xwayland) and WAYLAND_DISPLAY set, QT_QPA_PLATFORM
# unset; "wayland-only" starts the compositor without Xwayland and leaves DISPLAY unset; "user-wayland"
# is "xwayland" with QT_QPA_PLATFORM=wayland; "xwayland-scaled" is "xwayland" on an output at the scale given.
# X screen: its size in X pixels: weston gives X the output's size in logical pixels and enlarges X
# windows itself, mutter gives X its pixels one to one (its physical layout); no desktop tells X the
# scale (no Xft.dpi), so the program takes the output's. drawn at: the device pixel ratio of the windows.
# ended by: "close" a WM_DELETE_WINDOW to the main menu, as a close box sends it (weston's headless
# Xwayland has no input device, and a synthetic one crashes it; its window manager takes no close
# request); "quit" a click on the Quit sphere; "term" SIGTERM (a compositor closes Wayland windows only
# on the user's input, which a headless one has none of).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=lib.sh
source "$here/lib.sh"

compositor=${E2E_COMPOSITOR:-weston}
session=${E2E_SESSION:-xwayland}
row=$(e2e_table_row "${BASH_SOURCE[0]}" "$compositor" "$session") ||
    e2e_die "no row for $compositor with session $session"
read -r platform ending outputScale xScreen drawnAt <<<"$row"
e2e_section "$compositor, $session: expected on $platform, ended by $ending"

for tool in "$compositor" ss xwininfo xdotool; do
    command -v "$tool" >/dev/null || e2e_die "'$tool' is missing (tools/setup.sh installs it)"
done
[[ $ending != close || -x ${E2E_WM_DELETE:-} ]] || e2e_die "E2E_WM_DELETE names no program: '${E2E_WM_DELETE:-}'"

withX=yes
xDisplay=
[[ $session != wayland-only ]] || withX=no
screenW=1280 screenH=1024  # the X screen's size, and the compositor's output in logical pixels
[[ $xScreen == - ]] || read -r screenW screenH <<<"${xScreen/x/ }"
[[ $drawnAt != - ]] || drawnAt=1
socket=kovra-wl
mainW=1024 mainH=753     # the main menu picture
quitSphere="817 485"     # in the main menu
runDir="$E2E_TMP/run"    # the program's folder: a core file would land here
mkdir -p "$runDir"

# The session is the compositor's alone: nothing of the runner's Xvfb, and a private runtime folder.
unset DISPLAY WAYLAND_DISPLAY XAUTHORITY QT_QPA_PLATFORM WAYLAND_SOCKET
e2e_runtime_dir "$E2E_TMP/wl-runtime"
compositorLog="$E2E_TMP/compositor.log"
compositorPid=
E2E_DBUS_PID=
KOVRA_PID=

stop_session() {
    local rc=$?
    trap - EXIT
    kovra_stop
    e2e_stop_compositor "$compositorPid"
    e2e_session_bus_stop
    if ((rc != 0)) && [[ -s $compositorLog ]]; then
        echo "--- compositor log (last lines)" >&2
        grep -v '\[xwm-wm-x11\]' "$compositorLog" | tail -n 20 >&2
        if grep -q '\[xwm-wm-x11\]' "$compositorLog"; then
            echo "--- weston's X window manager: how it placed the windows" >&2
            grep '\[xwm-wm-x11\]' "$compositorLog" | grep -E 'CREATE_NOTIFY|CONFIGURE|MAP_REQUEST|map shell|geometry' |
                grep -v ', ours)' | head -n 40 >&2
        fi
    fi
    exit "$rc"
}
trap stop_session EXIT
e2e_exit_on_signals

# ---------------------------------------------------------------------------------------------------
# The compositor

start_weston() {
    local -a args=(--backend=headless-backend.so "--width=$screenW" "--height=$screenH" "--socket=$socket"
        "--scale=$outputScale" --idle-time=0 --no-config "--log=$compositorLog")
    # Its X window manager's trace tells, after a failure, where each window was asked for and put.
    [[ $withX == no ]] || args+=(--logger-scopes=log,xwm-wm-x11)
    [[ $withX == no ]] || args+=(--xwayland)
    weston "${args[@]}" >>"$compositorLog" 2>&1 &
    compositorPid=$!
    echo "$compositorPid" >>"$E2E_TMP/pids"
}

start_mutter() {
    local -a args=(--headless --wayland --virtual-monitor "${screenW}x$screenH" "--wayland-display=$socket")
    [[ $withX == yes ]] || args+=(--no-x11)
    mutter "${args[@]}" >"$compositorLog" 2>&1 &
    compositorPid=$!
    echo "$compositorPid" >>"$E2E_TMP/pids"
}

# mutter's monitor configuration over its session bus: one virtual monitor, its scale set.
mutter_config() {
    gdbus call --session --dest org.gnome.Mutter.DisplayConfig --object-path /org/gnome/Mutter/DisplayConfig \
        --method "org.gnome.Mutter.DisplayConfig.$1" "${@:2}"
}
mutter_scaled() { mutter_config GetCurrentState 2>/dev/null | grep -qE "\[\(0, 0, $outputScale\.0, "; }
scale_mutter() {
    local state serial connector mode
    e2e_poll "$((E2E_WAIT_SECONDS * 2))" e2e_quiet mutter_config GetCurrentState || e2e_die "mutter's display configuration does not answer"
    state=$(mutter_config GetCurrentState)
    serial=$(sed -n 's/^(uint32 \([0-9]*\),.*/\1/p' <<<"$state")
    connector=$(grep -o "(('[^']*'" <<<"$state" | head -n1 | tr -d "('")
    mode=$(grep -o "'${screenW}x$screenH@[0-9.]*'" <<<"$state" | head -n1 | tr -d "'")
    [[ -n $serial && -n $connector && -n $mode ]] || e2e_die "mutter's display state is not understood: $state"
    # method 1: temporary (nothing written to the session's monitors.xml)
    mutter_config ApplyMonitorsConfig "$serial" 1 \
        "[(0, 0, $outputScale.0, 0, true, [('$connector', '$mode', @a{sv} {})])]" "@a{sv} {}" >/dev/null ||
        e2e_die "mutter refused the scale $outputScale"
    e2e_poll "$((E2E_WAIT_SECONDS * 2))" mutter_scaled || e2e_die "mutter's monitor is not at scale $outputScale"
}

compositor_running() { e2e_pid_running "$compositorPid" || e2e_die "$compositor exited at start"; }
wayland_socket_there() {
    compositor_running
    [[ -S $XDG_RUNTIME_DIR/$socket ]]
}

# The X display the compositor's Xwayland serves, as its log names it.
xwayland_display_logged() {
    compositor_running
    local number
    case $compositor in
        weston) number=$(sed -n 's/.*xserver listening on display :\([0-9]*\).*/\1/p' "$compositorLog" | head -n1) ;;
        mutter) number=$(sed -n 's/.*Using public X11 display :\([0-9]*\).*/\1/p' "$compositorLog" | head -n1) ;;
    esac
    [[ -n $number ]] || return 1
    echo ":$number"
}

# Xwayland answers and the compositor's X window manager has taken it over.
xwayland_managed() {
    compositor_running
    [[ -n $(e2e_wm_check_window) ]]
}

start_compositor() {
    e2e_session_bus "$compositor"  # the program and mutter talk to it, never to the machine's
    "start_$compositor"
    e2e_poll "$((E2E_WAIT_SECONDS * 2))" wayland_socket_there || e2e_die "$compositor made no socket $socket"
    [[ $withX == yes ]] || return 0
    e2e_poll "$((E2E_WAIT_SECONDS * 2))" e2e_quiet xwayland_display_logged ||
        e2e_die "$compositor names no Xwayland display in its log"
    xDisplay=$(xwayland_display_logged)
    export DISPLAY=$xDisplay
    if [[ $compositor == mutter ]]; then
        # mutter's Xwayland admits only clients with its cookie.
        local -a cookies=("$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.*)
        [[ -f ${cookies[0]} ]] || e2e_die "mutter wrote no Xwayland cookie in $XDG_RUNTIME_DIR"
        export XAUTHORITY=${cookies[0]}
    fi
    e2e_poll "$((E2E_WAIT_SECONDS * 2))" xwayland_managed || e2e_die "no window manager on Xwayland $DISPLAY"
}

# ---------------------------------------------------------------------------------------------------
# The program and what it is connected to

start_program() {
    local -a env=(WAYLAND_DISPLAY="$socket" WAYLAND_DEBUG=client)
    [[ $session != user-wayland ]] || env+=(QT_QPA_PLATFORM=wayland)
    KOVRA_LOG="$E2E_TMP/kovra.stderr"
    (cd "$runDir" && ulimit -c unlimited && exec env "${env[@]}" "$KOVRA") >"$E2E_TMP/kovra.stdout" \
        2>"$KOVRA_LOG" &
    KOVRA_PID=$!
    echo "$KOVRA_PID" >>"$E2E_TMP/pids"
}

# The addresses of the servers at the other end of the program's sockets, one a line ("@" marks an
# abstract socket): ss lists each connection from both ends, the server's end with the path it listens on.
program_peers() {
    local -a inodes
    mapfile -t inodes < <(find "/proc/$KOVRA_PID/fd" -lname 'socket:*' -printf '%l\n' 2>/dev/null |
        sed 's/socket:\[\([0-9]*\)\]/\1/')
    ((${#inodes[@]})) || return 0
    ss -xH | awk -v ours="$(
        IFS=,
        echo "${inodes[*]}"
    )" 'BEGIN {n = split(ours, list, ","); for (i = 1; i <= n; i++) mine[list[i]] = 1}
        ($8 in mine) && $5 != "*" {print $5}' | sort -u
}

peer_is_wayland() { grep -qxF "$XDG_RUNTIME_DIR/$socket" <<<"$1"; }
# The peers other than the session's own servers (its compositor, Xwayland, its bus).
other_peers() {
    local bus=${DBUS_SESSION_BUS_ADDRESS#unix:path=}
    bus=${bus%%,*}
    grep -vxF -e "$XDG_RUNTIME_DIR/$socket" -e "$bus" -e "@$bus" <<<"$1" |
        grep -vE "^@?/tmp/\.X11-unix/X${xDisplay#:}\$" | paste -sd ' ' || true
}
peer_is_x() { grep -qE "^@?/tmp/\.X11-unix/X${xDisplay#:}\$" <<<"$1"; }

# The Wayland protocol the program spoke, from its WAYLAND_DEBUG trace (lines that start with "[").
protocol_lines() { grep -c '^\[' "$KOVRA_LOG" || true; }
# What it asked the compositor for beyond reading the outputs' size and scale: a surface, a shell, input.
protocol_beyond_outputs() {
    grep '^\[' "$KOVRA_LOG" | grep -vE '(-> )?wl_(display|registry|callback|output)@[0-9]+\.' | head -n 3 || true
}
other_stderr() { grep -v '^\[' "$KOVRA_LOG" || true; }

# A toplevel titled "kovra" that the compositor configured and the program then drew into.
wayland_main_drawn() {
    kovra_running || return 1
    awk '/-> xdg_toplevel@[0-9]+\.set_title\("kovra"\)/ {titled = 1}
         titled && /-> xdg_surface@[0-9]+\.ack_configure\(/ {acked = 1}
         acked && /-> wl_surface@[0-9]+\.attach\(wl_buffer@/ {drawn = 1}
         END {exit !drawn}' "$KOVRA_LOG"
}

program_x_windows() {
    xdotool search --all --pid "$KOVRA_PID" --name '' 2>/dev/null | paste -sd ' ' || true
}

centred() {  # SCREEN OUTER: (screen - outer) div 2, raised to 0
    local left=$((($1 - $2) / 2))
    echo $((left < 0 ? 0 : left))
}
frame_margins_even() {  # ID: "even" when the frame's margins are alike left and right, top and bottom
    local x y w h fx fy fw fh
    read -r x y w h < <(window_geometry "$1")
    read -r fx fy fw fh < <(window_frame_geometry "$1")
    local left=$((x - fx)) right=$((fx + fw - x - w)) top=$((y - fy)) bottom=$((fy + fh - y - h))
    if ((left == right && top == bottom)); then echo even; else echo "left $left right $right top $top bottom $bottom"; fi
}

# ---------------------------------------------------------------------------------------------------
start_compositor
[[ $compositor != mutter || $outputScale == 1 ]] || scale_mutter
e2e_log "$compositor on $socket${DISPLAY:+, Xwayland on $DISPLAY}, output scale $outputScale"
start_program

e2e_section "the program shows its main menu on $platform"
if [[ $platform == xcb ]]; then
    KOVRA_MAIN=$(window_wait_viewable kovra "$((E2E_WAIT_SECONDS * 2))") ||
        e2e_die "the main menu did not show on Xwayland $DISPLAY; the program's peers:" \
            "$(program_peers | paste -sd ' '), Wayland protocol lines: $(protocol_lines)"
    e2e_pass "its main menu is a viewable window of Xwayland"
else
    check "a toplevel titled \"kovra\" is configured and drawn" \
        e2e_poll "$((E2E_WAIT_SECONDS * 2))" wayland_main_drawn
fi
peers=$(program_peers)
e2e_log "the program's peers: $(paste -sd ' ' <<<"$peers")"
check_eq "connected to no server outside the session" "" "$(other_peers "$peers")"
if [[ $platform == xcb ]]; then
    check "connected to Xwayland $DISPLAY" peer_is_x "$peers"
    check_not "not connected to the Wayland socket itself" peer_is_wayland "$peers"
    # Before Qt starts the program may read the outputs' scale; nothing more, and the connection is gone.
    check_eq "asks the compositor for nothing but its outputs' size and scale" "" "$(protocol_beyond_outputs)"
else
    check "connected to the Wayland socket $socket" peer_is_wayland "$peers"
    if [[ $withX == yes ]]; then
        check_not "not connected to Xwayland $DISPLAY" peer_is_x "$peers"
        check_eq "no window of the program on Xwayland" "" "$(program_x_windows)"
    fi
fi

if [[ $platform == xcb ]]; then
    e2e_section "the main menu is centred on the ${screenW}x$screenH screen"
    read -r rootW rootH < <(xwininfo -root | awk -F': *' '/^ *Width/ {w = $2} /^ *Height/ {h = $2} END {print w, h}')
    check_eq "the Xwayland screen is the compositor's output" "${screenW}x$screenH" "${rootW}x$rootH"
    read -r _ _ w h < <(window_geometry "$KOVRA_MAIN")
    check_eq "the main menu is its picture's size, drawn at $drawnAt" "$((mainW * drawnAt))x$((mainH * drawnAt))" "${w}x$h"
    # Centred in the X screen's pixels, as on an X11 desktop at any density.
    expected="$(centred "$rootW" "$w") $(centred "$rootH" "$h")"
    e2e_poll "$E2E_WAIT_SECONDS" client_at "$KOVRA_MAIN" "$expected" || true
    check_eq "the main menu is centred" "$expected" "$(client_pos "$KOVRA_MAIN")"
    # weston's window manager puts every client in a frame of its own, an undecorated one with an even
    # margin (its shadow) on each side; a title bar would show as a deeper top.
    check_eq "no title bar: the frame's margins are even" "even" "$(frame_margins_even "$KOVRA_MAIN")"
fi

e2e_section "the program ends cleanly ($ending)"
check "it still runs with its main menu shown" kovra_running
case $ending in
    close) "$E2E_WM_DELETE" "$KOVRA_MAIN" ;;
    quit) click_at "$KOVRA_MAIN" "$((${quitSphere% *} * drawnAt))" "$((${quitSphere#* } * drawnAt))" ;;
    term) kill -TERM "$KOVRA_PID" ;;
esac
if kovra_wait_exit "$((E2E_WAIT_SECONDS * 2))"; then
    if [[ $ending == term ]]; then
        # Nothing of the player's is open: ending by the signal itself (143) is as clean as code 0.
        check "ended by SIGTERM or with code 0, not by a crash (status $KOVRA_EXIT)" \
            test "$KOVRA_EXIT" = 0 -o "$KOVRA_EXIT" = 143
    else
        check_eq "ended with code 0" 0 "$KOVRA_EXIT"
    fi
else
    e2e_fail "it ends" "still running $((E2E_WAIT_SECONDS * 2))s after the $ending"
    kovra_stop
fi
KOVRA_PID=
check_eq "no core file" "" "$(find "$runDir" -name 'core*' | head -n1)"
check_eq "nothing on stderr but the protocol trace" "" "$(other_stderr | head -n 5)"
check_eq "nothing on stdout" "" "$(head -c 300 "$E2E_TMP/kovra.stdout")"
if [[ $withX == yes ]]; then
    check "Xwayland still answers" xwayland_managed
fi
check "$compositor still runs" e2e_pid_running "$compositorPid"
e2e_finish
