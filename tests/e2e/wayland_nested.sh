#!/usr/bin/env bash
# The program under a Wayland compositor nested in the runner's X server (a window of 1280 x 1024 on
# it), which takes the runner's pointer as its own: xdotool moves and clicks there are the player's
# hand on the compositor's screen, title bars included.
# Qt's wayland platform ("wayland" rows): the title bar's maximise box leaves the Fly window at its
# own size and the program running; a Fly window minimised from its title bar comes back when its
# sphere asks for it. Where Qt draws the title bar (weston and mutter offer no title bars of their
# own), its boxes lie at fixed places from the window's corner; KWin draws its own, without a
# maximise box for a window of fixed size.
# weston's Xwayland ("xwayland" row): the Fly window's first showing is centred by its outer size,
# as is the Jetpack Helmet window's; eight closes and showings by the sphere put the Fly window back
# at the very same place; after each close the keyboard goes to the window beneath (weston hands it
# on by itself a while after the close: its X window manager takes no request for it).
# The windows of a Wayland client are found through the pointer: the program's protocol trace
# (WAYLAND_DEBUG) names the surface the pointer enters and where in it.
# tests/CMakeLists.txt makes one end-to-end test of each row below (e2e.wayland_nested.COMPOSITOR.SESSION).
# wm: none
# screen: 1600x1200x24
#
# row  compositor  session   title bar
# row: weston      wayland   qt
# row: mutter      wayland   qt
# row: kwin        wayland   kwin
# row: weston      xwayland  weston
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=lib.sh
source "$here/lib.sh"

compositor=${E2E_COMPOSITOR:-weston}
session=${E2E_SESSION:-wayland}
row=$(e2e_table_row "${BASH_SOURCE[0]}" "$compositor" "$session") ||
    e2e_die "no row for $compositor with session $session"
read -r titleBar <<<"$row"
e2e_section "$compositor nested, $session, title bars by $titleBar"

screenW=1280 screenH=1024
socket=kovra-wl
flySphere="551 475"    # in the main menu
jetpackView="759 512"  # in the Fly window
cycles=8
hostDisplay=$DISPLAY
runDir="$E2E_TMP/run"  # the program's folder: a core file would land here
mkdir -p "$runDir"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM WAYLAND_SOCKET
e2e_runtime_dir "$E2E_TMP/wl-runtime"
compositorLog="$E2E_TMP/compositor.log"
compositorPid=
KOVRA_PID=
KOVRA_LOG="$E2E_TMP/kovra.stderr"

stop_session() {
    local rc=$?
    trap - EXIT
    kovra_stop
    e2e_stop_compositor "$compositorPid"
    e2e_session_bus_stop
    if ((rc != 0)); then
        [[ ! -s $compositorLog ]] || { echo "--- compositor log (last lines)" >&2 && tail -n 15 "$compositorLog" >&2; }
        [[ ! -s $KOVRA_LOG ]] || { echo "--- the program's stderr beyond the protocol" >&2 && grep -v '^\[' "$KOVRA_LOG" | tail -n 10 >&2; }
    fi
    exit "$rc"
}
trap stop_session EXIT
e2e_exit_on_signals

# ---------------------------------------------------------------------------------------------------
# The compositor, nested

start_compositor() {
    e2e_session_bus "$compositor"
    case $compositor in
        weston)
            local -a args=(--backend=x11-backend.so "--width=$screenW" "--height=$screenH" "--socket=$socket"
                --idle-time=0 --no-config --use-pixman "--log=$compositorLog")
            # shellcheck disable=SC2054 # the scopes are one argument
            [[ $session != xwayland ]] || args+=(--xwayland --logger-scopes=log,xwm-wm-x11)
            weston "${args[@]}" >>"$compositorLog" 2>&1 &
            ;;
        mutter)
            MUTTER_DEBUG_DUMMY_MODE_SPECS="${screenW}x$screenH" \
                mutter --nested --wayland --no-x11 "--wayland-display=$socket" >"$compositorLog" 2>&1 &
            ;;
        kwin)
            # Debian gives kwin_wayland a file capability, which a container may refuse to run; a copy
            # has none.
            cp "$(command -v kwin_wayland)" "$E2E_TMP/kwin_wayland"
            "$E2E_TMP/kwin_wayland" --x11-display "$hostDisplay" --width "$screenW" --height "$screenH" \
                -s "$socket" >"$compositorLog" 2>&1 &
            ;;
    esac
    compositorPid=$!
    echo "$compositorPid" >>"$E2E_TMP/pids"
    e2e_poll "$((E2E_WAIT_SECONDS * 2))" compositor_shown || e2e_die "$compositor shows no ${screenW}x$screenH window"
    read -r hostX hostY <<<"$(compositor_window_place)"
    e2e_poll "$((E2E_WAIT_SECONDS * 2))" test -S "$XDG_RUNTIME_DIR/$socket" || e2e_die "$compositor made no socket $socket"
}

# The host's place of the compositor's screen: its window of the screen's size.
compositor_window_place() {
    DISPLAY=$hostDisplay xwininfo -root -tree |
        awk -v size="${screenW}x$screenH" '$0 ~ " " size "\\+" {match($0, /  \+-?[0-9]+\+-?[0-9]+$/); split(substr($0, RSTART + 3), p, "+"); print p[1], p[2]; exit}'
}
compositor_shown() {
    e2e_pid_running "$compositorPid" || e2e_die "$compositor exited at start"
    [[ -n $(compositor_window_place) ]]
}

# host_pointer_to X Y: the pointer moves to X,Y of the compositor's screen (its pixels).
host_pointer_to() { DISPLAY=$hostDisplay xdotool mousemove $((hostX + $1)) $((hostY + $2)); }
host_click() {
    DISPLAY=$hostDisplay xdotool click 1
    sleep 0.5  # no two clicks a double-click apart, as a hand
}

# ---------------------------------------------------------------------------------------------------
# Qt's wayland platform: the program's windows as its protocol trace names them

trace_lines() { grep -c '' "$KOVRA_LOG" || true; }
# The surface of the newest toplevel titled TITLE.
surface_of() {
    awk -v title="\"$1\"" '
        /-> xdg_wm_base@[0-9]+\.get_xdg_surface\(/ {match($0, /xdg_surface@[0-9]+/); x = substr($0, RSTART, RLENGTH)
            match($0, /wl_surface@[0-9]+/); surface[x] = substr($0, RSTART, RLENGTH)}
        /-> xdg_surface@[0-9]+\.get_toplevel\(/ {match($0, /xdg_surface@[0-9]+/); x = substr($0, RSTART, RLENGTH)
            match($0, /xdg_toplevel@[0-9]+/); of[substr($0, RSTART, RLENGTH)] = surface[x]}
        /-> xdg_toplevel@[0-9]+\.set_title\(/ && index($0, title) {match($0, /xdg_toplevel@[0-9]+/); s = of[substr($0, RSTART, RLENGTH)]}
        END {print s}' "$KOVRA_LOG"
}
# The last window geometry the newest toplevel titled TITLE gave: "X, Y, W, H".
geometry_of() {
    awk -v title="\"$1\"" '
        /-> xdg_surface@[0-9]+\.get_toplevel\(/ {match($0, /xdg_surface@[0-9]+/); x = substr($0, RSTART, RLENGTH)
            match($0, /xdg_toplevel@[0-9]+/); of[substr($0, RSTART, RLENGTH)] = x}
        /-> xdg_toplevel@[0-9]+\.set_title\(/ && index($0, title) {match($0, /xdg_toplevel@[0-9]+/); s = of[substr($0, RSTART, RLENGTH)]; g = ""}
        s != "" && index($0, "-> " s ".set_window_geometry(") {g = $0; sub(/.*set_window_geometry\(/, "", g); sub(/\).*/, "", g)}
        END {print g}' "$KOVRA_LOG"
}
# The newest toplevel titled TITLE configured and drawn into.
toplevel_drawn() {
    kovra_running || return 1
    awk -v title="\"$1\"" -v from="${2:-0}" 'NR <= from {next}
        /-> xdg_toplevel@[0-9]+\.set_title\(/ {titled = index($0, title) > 0; acked = 0}
        titled && /-> xdg_surface@[0-9]+\.ack_configure\(/ {acked = 1}
        acked && /-> wl_surface@[0-9]+\.attach\(wl_buffer@/ {drawn = 1}
        END {exit !drawn}' "$KOVRA_LOG"
}
# Where the pointer is on the program's surfaces, as the trace tells after line FROM: "SURFACE X Y"
# (surface-local), from the last enter and the motions since; "none" once it left them.
pointer_after() {
    # The arguments only: the trace's time stamp is padded with spaces to seven digits.
    awk -v from="$1" 'function args() {a = $0; sub(/.*wl_pointer@[0-9]+\.[a-z]+\(/, "", a); split(a, f, /[(), ]+/)}
        /wl_pointer@[0-9]+\.enter\(/ {args(); s = f[2]; x = f[3]; y = f[4]; heard = NR > from}
        /wl_pointer@[0-9]+\.leave\(/ {s = "none"; heard = NR > from}
        /wl_pointer@[0-9]+\.motion\(/ {args(); x = f[2]; y = f[3]; heard = NR > from}
        END {if (!heard) exit 1; print s, int(x), int(y)}' "$KOVRA_LOG"
}
host_pointer() { DISPLAY=$hostDisplay xdotool getmouselocation | sed 's/x:\([-0-9]*\) y:\([-0-9]*\).*/\1 \2/'; }
# pointer_to_screen X Y: the pointer comes onto the compositor's screen at X,Y from off it (mutter
# hears a pointer only as it crosses into its window), and the program hears it there. weston hears
# nothing of a pointer that leaves its screen, nor of one that comes back to the same place: it comes
# in a pixel aside first when it was there last.
pointer_to_screen() {
    if [[ $(cat "$E2E_TMP/pointer" 2>/dev/null) == "$1 $2" ]]; then
        pointer_enters $(($1 + 1)) "$2" || return 1
    fi
    pointer_enters "$1" "$2"
}
pointer_enters() {
    local from
    from=$(trace_lines)
    host_pointer_in "$1" "$2"
    e2e_poll "$E2E_WAIT_SECONDS" e2e_quiet pointer_after "$from" || return 1
    probed=$(pointer_after "$from")
}
host_pointer_in() {  # X Y: from off the screen
    DISPLAY=$hostDisplay xdotool mousemove $((hostX + screenW + 50)) $((hostY + screenH + 50))
    host_pointer_to "$1" "$2"
    echo "$1 $2" >"$E2E_TMP/pointer"
}
# probe X Y: which surface of the program lies under X,Y of the compositor's screen, and where in it.
probe() {
    local probed
    pointer_to_screen "$1" "$2" || return 1
    echo "$probed"
}
centre() { echo "$((screenW / 2)) $((screenH / 2))"; }
# corner_of TITLE: the screen place of the corner of the surface of the window titled TITLE, probed at
# the screen's centre, which the Fly window and the main menu cover wherever they are put.
corner_of() {
    local found surface x y px py
    read -r px py <<<"$(centre)"
    found=$(probe "$px" "$py") || return 1
    read -r surface x y <<<"$found"
    [[ $surface == "$(surface_of "$1")" ]] || return 1
    echo "$((px - x)) $((py - y))"
}
on_top_at_centre() { corner_of "$1" >/dev/null; }  # TITLE: its window is the one under the centre
# settled_corner_of TITLE: its corner once two looks agree (mutter zooms a window in as it maps it).
settled_corner_of() {
    local before="" now
    _corner_settled() {
        now=$(corner_of "$1") || return 1
        [[ $now == "$before" ]] || {
            before=$now
            return 1
        }
    }
    e2e_poll "$E2E_WAIT_SECONDS" _corner_settled "$1" || return 1
    echo "$now"
}
protocol_error() { grep -m1 'wl_display@[0-9]*\.error(' "$KOVRA_LOG" || true; }

# The title bar's boxes, from the corner of the window's surface (Qt's: the surface holds its title
# bar, 1030 pixels wide for a 1024-pixel window) or of its client area (KWin's title bar lies above it).
box_at() {  # BOX
    case $titleBar:$1 in
        qt:maximise) echo "990 15" ;;
        qt:minimise) echo "967 15" ;;
        kwin:minimise) echo "976 -19" ;;
        *) return 1 ;;
    esac
}

click_box() {  # TITLE BOX
    local corner x y bx by
    corner=$(settled_corner_of "$1") || e2e_die "the $1 window is not under the screen's centre"
    read -r x y <<<"$corner"
    read -r bx by <<<"$(box_at "$2")"
    # On KWin's title bar the program hears nothing of the pointer.
    host_pointer_in $((x + bx)) $((y + by))
    host_click
}

run_qt_wayland() {
    local from main mx my
    (cd "$runDir" && ulimit -c unlimited && exec env -u DISPLAY WAYLAND_DISPLAY="$socket" WAYLAND_DEBUG=client \
        QT_QPA_PLATFORM=wayland "$KOVRA") >"$E2E_TMP/kovra.stdout" 2>"$KOVRA_LOG" &
    KOVRA_PID=$!
    echo "$KOVRA_PID" >>"$E2E_TMP/pids"
    e2e_poll "$((E2E_WAIT_SECONDS * 2))" toplevel_drawn kovra || e2e_die "the main menu was not drawn"
    main=$(settled_corner_of kovra) || e2e_die "the main menu is not under the screen's centre"
    read -r mx my <<<"$main"
    e2e_log "the main menu at $mx,$my"
    show_fly() {
        from=$(trace_lines)
        pointer_to_screen $((mx + ${flySphere% *})) $((my + ${flySphere#* })) || return 1
        host_click
        e2e_poll "$E2E_WAIT_SECONDS" toplevel_drawn Fly "$from"
    }
    check "the Fly sphere shows the Fly window" show_fly

    if box_at maximise >/dev/null; then
        e2e_section "the maximise box of the Fly window's title bar"
        click_box Fly maximise
        check "the program runs on" kovra_running
        check_eq "no protocol error" "" "$(protocol_error)"
        check_eq "at its own size (its title bar included)" "0, 0, 1030, 782" "$(geometry_of Fly)"
        check "it lies under the screen's centre" e2e_poll "$E2E_WAIT_SECONDS" on_top_at_centre Fly
    fi

    e2e_section "the minimise box of the Fly window's title bar, then the Fly sphere"
    click_box Fly minimise
    check "the main menu is under the screen's centre: the Fly window is gone" \
        e2e_poll "$E2E_WAIT_SECONDS" on_top_at_centre kovra
    pointer_to_screen $((mx + ${flySphere% *})) $((my + ${flySphere#* })) || e2e_die "no pointer at the Fly sphere"
    host_click
    check "the Fly sphere brings it back" e2e_poll "$E2E_WAIT_SECONDS" on_top_at_centre Fly
    check "the program runs on" kovra_running
    check_eq "no protocol error" "" "$(protocol_error)"

    kill -TERM "$KOVRA_PID"
    kovra_wait_exit "$((E2E_WAIT_SECONDS * 2))" || e2e_die "the program did not end on SIGTERM"
    check "ended by SIGTERM or with code 0 (status $KOVRA_EXIT)" test "$KOVRA_EXIT" = 0 -o "$KOVRA_EXIT" = 143
    KOVRA_PID=
    check_eq "nothing on stderr but the protocol trace" "" "$(grep -v '^\[' "$KOVRA_LOG" | head -n 5)"
}

# ---------------------------------------------------------------------------------------------------
# weston's Xwayland

xwayland_display() { sed -n 's/.*xserver listening on display :\([0-9]*\).*/:\1/p' "$compositorLog" | head -n1; }
xwayland_managed() { [[ -n $(xwayland_display) ]] && DISPLAY=$(xwayland_display) e2e_quiet e2e_wm_check_window; }

# outer_place ID: the place of the corner of the frame weston shows around the client: its frame
# window holds a shadow around it, and weston's X window manager logs where in that window the frame is.
outer_place() {
    local frame fx fy inset
    frame=$(window_frame "$1")
    read -r fx fy _ <<<"$(window_geometry "$frame")"
    inset=$(grep "XWM: win $1 geometry:" "$compositorLog" | tail -n1 | sed 's/.*geometry: \([0-9]*\),\([0-9]*\) .*/\1 \2/')
    echo "$((fx + ${inset% *})) $((fy + ${inset#* }))"
}
outer_size() {
    grep "XWM: win $1 geometry:" "$compositorLog" | tail -n1 | sed 's/.* \([0-9]*\)x\([0-9]*\)$/\1 \2/'
}
expected_centred() {  # ID: the corner of its frame centred by the outer size, clamped at 0
    local w h x y
    read -r w h <<<"$(outer_size "$1")"
    x=$(((screenW - w) / 2)) y=$(((screenH - h) / 2))
    echo "$((x < 0 ? 0 : x)) $((y < 0 ? 0 : y))"
}
# click_in ID X Y: a click at X,Y of the window's client area, by the host's pointer. It comes from a
# pixel aside: weston takes a pointer that has not moved since a window under it closed for one on
# that window still.
click_in() {
    local cx cy
    read -r cx cy _ <<<"$(window_geometry "$1")"
    host_pointer_to $((cx + $2 + 1)) $((cy + $3))
    e2e_poll "$E2E_WAIT_SECONDS" pointer_at $((cx + $2 + 1)) $((cy + $3)) || e2e_die "Xwayland's pointer did not move"
    host_pointer_to $((cx + $2)) $((cy + $3))
    e2e_poll "$E2E_WAIT_SECONDS" pointer_at $((cx + $2)) $((cy + $3)) "$1" ||
        e2e_die "Xwayland's pointer is not on window $1 at $((cx + $2)),$((cy + $3))"
    host_click
}
# keyboard_on ID: the window manager names the window active and the X server gives it the keys.
keyboard_on() { window_is_active "$1" && [[ $(xdotool getwindowfocus 2>/dev/null) == "$1" ]]; }
pointer_at() {  # X Y [ID]: Xwayland has the pointer there (on that window)
    local at
    at=$(xdotool getmouselocation 2>/dev/null | sed 's/x:\([-0-9]*\) y:\([-0-9]*\) screen:[0-9]* window:\([0-9]*\).*/\1 \2 \3/')
    [[ $at == "$1 $2 ${3:-}"* ]]
}

run_weston_xwayland() {
    local fly first helmet
    [[ -x ${E2E_WM_DELETE:-} ]] || e2e_die "E2E_WM_DELETE names no program: '${E2E_WM_DELETE:-}'"
    e2e_poll "$((E2E_WAIT_SECONDS * 2))" xwayland_managed || e2e_die "no window manager on weston's Xwayland"
    export DISPLAY
    DISPLAY=$(xwayland_display)
    KOVRA_LOG="$E2E_TMP/kovra.stderr"
    (cd "$runDir" && ulimit -c unlimited && exec env -u WAYLAND_DISPLAY "$KOVRA") >"$E2E_TMP/kovra.stdout" 2>"$KOVRA_LOG" &
    KOVRA_PID=$!
    echo "$KOVRA_PID" >>"$E2E_TMP/pids"
    KOVRA_MAIN=$(window_wait_viewable kovra "$((E2E_WAIT_SECONDS * 2))") || e2e_die "the main menu did not show on $DISPLAY"

    e2e_section "first showings centred by the outer size"
    # Clicked before the main menu was at rest, the sphere was missed now and then.
    settled_pos "$KOVRA_MAIN" >/dev/null
    click_in "$KOVRA_MAIN" "${flySphere% *}" "${flySphere#* }"
    fly=$(window_wait_viewable Fly) || e2e_die "the Fly sphere showed no Fly window"
    e2e_poll "$E2E_WAIT_SECONDS" e2e_quiet outer_size "$fly" || e2e_die "weston logged no frame for the Fly window"
    first=$(client_pos "$fly")
    check_eq "the Fly window's frame is centred" "$(expected_centred "$fly")" "$(outer_place "$fly")"
    click_in "$fly" "${jetpackView% *}" "${jetpackView#* }"
    helmet=$(window_wait_viewable "The Jetpack Helmet:") || e2e_die "no Jetpack Helmet window"
    check_eq "the Jetpack Helmet window's frame is centred" "$(expected_centred "$helmet")" "$(outer_place "$helmet")"
    "$E2E_WM_DELETE" "$helmet"
    window_wait_hidden "$helmet" || e2e_die "the Jetpack Helmet window did not close"
    check "after its close the keyboard goes to the Fly window beneath" \
        e2e_poll "$((E2E_WAIT_SECONDS / 2))" keyboard_on "$fly"

    e2e_section "$cycles closes and showings of the Fly window: back where it was each time"
    local -a places=() expected=() keyboard=() mainEach=()
    for ((cycle = 1; cycle <= cycles; cycle++)); do
        expected+=("${first/ /,}")
        mainEach+=(main)
        "$E2E_WM_DELETE" "$fly"
        window_wait_hidden "$fly" || e2e_die "the Fly window did not close (cycle $cycle)"
        if e2e_poll "$((E2E_WAIT_SECONDS / 2))" keyboard_on "$KOVRA_MAIN"; then keyboard+=(main); else keyboard+=("$(active_window)"); fi
        click_in "$KOVRA_MAIN" "${flySphere% *}" "${flySphere#* }"
        fly=$(window_wait_viewable Fly) || e2e_die "the Fly window did not show again (cycle $cycle)"
        e2e_poll "$E2E_WAIT_SECONDS" client_at "$fly" "$first" || true
        places+=("$(client_pos "$fly" | tr ' ' ,)")
    done
    check_eq "the Fly window's place at every showing" "${expected[*]}" "${places[*]}"
    check_eq "the keyboard's window after every close" "${mainEach[*]}" "${keyboard[*]}"
    check "the program runs on" kovra_running
    "$E2E_WM_DELETE" "$KOVRA_MAIN"
    kovra_wait_exit "$((E2E_WAIT_SECONDS * 2))" || e2e_die "the program did not end when its main menu closed"
    check_eq "ended with code 0" 0 "$KOVRA_EXIT"
    KOVRA_PID=
    check_eq "nothing on stderr" "" "$(head -c 300 "$KOVRA_LOG")"
}

# ---------------------------------------------------------------------------------------------------
for tool in "${compositor/kwin/kwin_wayland}" xdotool xwininfo; do
    command -v "$tool" >/dev/null || e2e_die "'$tool' is missing (tools/setup.sh installs it)"
done
# Off the compositor's screen to begin with: weston takes the pointer in only when it crosses into its window.
DISPLAY=$hostDisplay xdotool mousemove 1590 1190
start_compositor
e2e_log "$compositor on $socket, its screen at $hostX,$hostY of $hostDisplay"
case $session in
    wayland) run_qt_wayland ;;
    xwayland) run_weston_xwayland ;;
esac
check_eq "no core file" "" "$(find "$runDir" -name 'core*' | head -n1)"
check "$compositor still runs" e2e_pid_running "$compositorPid"
e2e_finish
