# shellcheck shell=bash
# Shared helpers of the end-to-end tests, their runner, tools/screenshot.sh and tools/valgrind-run.sh.
# Sourced by bash scripts that run with `set -euo pipefail`. Window ids are decimal throughout.

E2E_WAIT_SECONDS=${E2E_WAIT_SECONDS:-10}  # bound of every wait for the desktop or the program
E2E_FAILURES=0
E2E_CHECKS=0
E2E_KOVRA_RUNS=0

# ---------------------------------------------------------------------------------------------------
# Messages and bounded waiting

e2e_log() { printf 'e2e: %s\n' "$*" >&2; }
e2e_die() {
    printf 'e2e: FATAL: %s\n' "$*" >&2
    exit 1
}
# e2e_skip REASON: the test cannot run here for a tool or package that tools/setup.sh does not install,
# which REASON names: exit code 77, which ctest reports as a skip; with CI set, a failure.
e2e_skip() {
    if [[ -n ${CI:-} ]]; then e2e_die "$* (a skip fails with CI set)"; fi
    printf 'e2e: skipped: %s\n' "$*" >&2
    exit 77
}

# e2e_poll SECONDS COMMAND...: runs COMMAND every 20 ms until it succeeds; fails after SECONDS.
e2e_poll() {
    local limit=$(($(e2e_now_ms) + $1 * 1000))
    shift
    until "$@"; do
        (($(e2e_now_ms) < limit)) || return 1
        sleep 0.02
    done
}

e2e_quiet() { "$@" >/dev/null; }

e2e_now_ms() {
    local now=${EPOCHREALTIME/[.,]/}
    echo $((10#$now / 1000))
}

# ---------------------------------------------------------------------------------------------------
# Private X display with openbox (used by run_e2e.sh, tools/screenshot.sh and tools/valgrind-run.sh)

# e2e_desktop_tmp NAME: the run's own folder (kovra-NAME.XXXXXX in $TMPDIR) with an empty list of the
# programs started there, and no process started yet.
e2e_desktop_tmp() {
    E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/kovra-$1.XXXXXX")
    : >"$E2E_TMP/pids"
    E2E_XVFB_PID=
    E2E_OPENBOX_PID=
    E2E_WM_PID=
    E2E_DBUS_PID=
    KOVRA_PID=
}

# e2e_exit_on_signals: a signal ends the script through its EXIT trap, with the shell's usual status.
e2e_exit_on_signals() {
    trap 'exit 129' HUP
    trap 'exit 130' INT
    trap 'exit 143' TERM
    trap 'exit 141' PIPE
}

# e2e_desktop_start SCREEN [WM]: Xvfb at SCREEN (split into the monitors of E2E_MONITORS, if set: see
# e2e_split_screen) with a window manager (openbox unless WM names one of
# openbox, xfwm4, kwin, mutter, or none) and a session bus of its own, their files in E2E_TMP, and the environment the
# program runs in there: folders of its own, no Wayland, none of Qt's platform or scaling choices.
# E2E_DENSITY (1.25, 1.5, 2 ...) sets the desktop's Xft.dpi to 96 times it before the window manager
# starts, as a desktop set to that scale does at the start of a session.
e2e_desktop_start() {
    local wm=${2:-openbox}
    e2e_start_xvfb "$1" "$E2E_TMP"
    # shellcheck disable=SC2086
    [[ -z ${E2E_MONITORS:-} ]] || e2e_split_screen $E2E_MONITORS
    if [[ -n ${E2E_DENSITY:-} && ${E2E_DENSITY} != 1 ]]; then
        [[ $E2E_DENSITY =~ ^[0-9]+(\.[0-9]+)?$ ]] || e2e_die "density '$E2E_DENSITY' is not a number"
        echo "Xft.dpi: $(e2e_density_dpi "$E2E_DENSITY")" | xrdb -merge
    fi
    e2e_runtime_dir "$E2E_TMP/xdg-runtime"
    export XDG_CONFIG_HOME="$E2E_TMP/xdg-config" XDG_CACHE_HOME="$E2E_TMP/xdg-cache" \
        XDG_DATA_HOME="$E2E_TMP/xdg-data"
    unset QT_QPA_PLATFORM QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR WAYLAND_DISPLAY
    case $wm in
        openbox) e2e_start_openbox "$E2E_TMP" ;;
        xfwm4 | kwin | mutter) e2e_start_wm "$wm" "$E2E_TMP" ;;
        none) ;;
        *) e2e_die "unknown window manager '$wm' (openbox, xfwm4, kwin, mutter)" ;;
    esac
}

# e2e_split_screen MONITOR...: the X screen split into monitors (RandR 1.5, `xrandr --setmonitor`), each
# NAME:WxH+X+Y at 96 pixels per inch, the primary one marked by a leading "*". The primary takes the
# screen's one output, so that the whole screen is no monitor of its own beside them.
e2e_split_screen() {
    local monitor name geometry width height offset output
    output=$(xrandr --listmonitors | awk 'NR > 1 {print $NF; exit}')
    [[ -n $output ]] || e2e_die "xrandr lists no monitor on $DISPLAY"
    for monitor in "$@"; do
        [[ $monitor =~ ^(\*?[A-Za-z0-9-]+):([0-9]+)x([0-9]+)(\+[0-9]+\+[0-9]+)$ ]] ||
            e2e_die "monitor '$monitor' is not NAME:WxH+X+Y"
        name=${BASH_REMATCH[1]} width=${BASH_REMATCH[2]} height=${BASH_REMATCH[3]} offset=${BASH_REMATCH[4]}
        geometry="$width/$((width * 254 / 960))x$height/$((height * 254 / 960))$offset"
        if [[ $name == \** ]]; then
            xrandr --setmonitor "$name" "$geometry" "$output" >/dev/null
        else
            xrandr --setmonitor "$name" "$geometry" none >/dev/null
        fi
    done
    local want=$# have
    have=$(xrandr --listmonitors | awk 'NR == 1 {print $2}')
    ((have == want)) || e2e_die "the screen is split into $have monitors, not $want: $(xrandr --listmonitors)"
}

# The monitors of a test: the "# monitors LAYOUT: MONITOR..." line of the script for E2E_LAYOUT, or its
# "# monitors: MONITOR..." line where no layout is set (see e2e_split_screen); else none.
e2e_monitors_of() {
    sed -n "s/^#[[:space:]]*monitors${E2E_LAYOUT:+ $E2E_LAYOUT}:[[:space:]]*//p" "$1" | head -n1
}

e2e_density_dpi() { awk -v d="$1" 'BEGIN {printf "%d", 96 * d + 0.5}'; }  # DENSITY: its Xft.dpi

# e2e_desktop_stop: ends the window manager, its session bus and Xvfb, once what ran on them has ended.
e2e_desktop_stop() {
    e2e_stop_pid "$E2E_OPENBOX_PID"
    e2e_stop_pid "${E2E_WM_PID:-}"
    e2e_session_bus_stop
    e2e_stop_pid "$E2E_XVFB_PID"
}

# e2e_runtime_dir DIR: a new private runtime folder (XDG_RUNTIME_DIR), readable by its owner only.
e2e_runtime_dir() {
    mkdir -m 700 "$1"
    export XDG_RUNTIME_DIR=$1
}

# e2e_session_bus [FOR]: a session bus of the test's own, so that nothing the test starts talks to the
# machine's; exports DBUS_SESSION_BUS_ADDRESS and sets E2E_DBUS_PID.
e2e_session_bus() {
    local bus
    bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1) || e2e_die "no session bus${1:+ for $1}"
    DBUS_SESSION_BUS_ADDRESS=$(head -n1 <<<"$bus")
    E2E_DBUS_PID=$(sed -n 2p <<<"$bus")
    export DBUS_SESSION_BUS_ADDRESS
}

# e2e_session_bus_stop: ends the bus of e2e_session_bus, if one runs (it forked away: no child to reap).
e2e_session_bus_stop() {
    [[ -z ${E2E_DBUS_PID:-} ]] || kill "$E2E_DBUS_PID" 2>/dev/null || true
}

# e2e_start_wm WM DIR: xfwm4, KWin or mutter with a session bus of its own (each of them wants one);
# sets E2E_WM_PID and E2E_DBUS_PID.
e2e_start_wm() {
    local wm=$1 dir=$2
    mkdir -p "$dir/xdg-config" "$dir/xdg-cache" "$dir/xdg-data"
    e2e_session_bus "$wm"
    # KWin draws no frame without kwin-style-breeze; compositing off keeps it light on Xvfb.
    case $wm in
        xfwm4) xfwm4 --replace >"$dir/wm.log" 2>&1 & ;;
        kwin) KWIN_COMPOSE=N kwin_x11 --replace >"$dir/wm.log" 2>&1 & ;;
        mutter) mutter --x11 --replace --sm-disable >"$dir/wm.log" 2>&1 & ;;
    esac
    E2E_WM_PID=$!
    export E2E_WM_PID  # a test may hold the window manager still a moment
    case $wm in xfwm4) E2E_WM_NAME=Xfwm4 ;; kwin) E2E_WM_NAME=KWin ;; mutter) E2E_WM_NAME=Mutter ;; esac
    e2e_wait_started "$((E2E_WAIT_SECONDS * 2))" "$dir/wm.log" "$wm did not take over $DISPLAY" e2e_wm_ready
}

# The window manager named E2E_WM_NAME runs and lists what the tests rely on.
e2e_wm_ready() {
    e2e_pid_running "$E2E_WM_PID" || e2e_die "the window manager exited at start (see its log above)"
    e2e_wm_named "$E2E_WM_NAME" || return 1
    xprop -root -notype _NET_SUPPORTED 2>/dev/null | grep -q _NET_ACTIVE_WINDOW
}

# e2e_wm_check_window: the id of the window by which a window manager says it runs
# (_NET_SUPPORTING_WM_CHECK); prints nothing while there is none.
e2e_wm_check_window() {
    xprop -root -notype _NET_SUPPORTING_WM_CHECK 2>/dev/null | awk '/window id/ {print $NF}'
}

# e2e_wm_named NAME: a window manager runs that calls itself NAME.
e2e_wm_named() {
    local check
    check=$(e2e_wm_check_window)
    [[ -n $check ]] || return 1
    xprop -id "$check" -notype _NET_WM_NAME 2>/dev/null | grep -q "= \"$1\"\$"
}

# e2e_wait_started SECONDS LOG MESSAGE COMMAND...: waits as e2e_poll does for a server just started to
# be ready; when it is not in time, shows the server's LOG and dies with MESSAGE.
e2e_wait_started() {
    local seconds=$1 log=$2 message=$3
    shift 3
    e2e_poll "$seconds" "$@" && return 0
    cat "$log" >&2 || true
    e2e_die "$message"
}

# The window manager of a test: a "# wm: NAME" line in the script, else $E2E_WM, else openbox.
e2e_wm_of() { e2e_script_setting "$1" wm '[a-z0-9]+' "${E2E_WM:-openbox}"; }  # SCRIPT

# The screen size of a test: a "# screen: WxHxD" line in the script, else $E2E_SCREEN, else 1024x768x24.
e2e_screen_of() { e2e_script_setting "$1" screen '[0-9]+x[0-9]+x[0-9]+' "${E2E_SCREEN:-1024x768x24}"; }  # SCRIPT

# e2e_script_setting SCRIPT KEY VALUE DEFAULT: the value of the first "# KEY: VALUE" line of the script
# whose value matches the extended regular expression VALUE, else DEFAULT.
e2e_script_setting() {
    local line
    line=$(grep -m1 -E "^#[[:space:]]*$2:[[:space:]]*$3[[:space:]]*\$" "$1" || true)
    if [[ -n $line ]]; then
        echo "${line##*:}" | tr -d '[:space:]'
    else
        echo "$4"
    fi
}

# e2e_table_row SCRIPT FIRST SECOND: the words after FIRST and SECOND on the "# row: FIRST SECOND ..." line
# of a table script (tests/CMakeLists.txt makes a test of each such row); fails when there is no such row.
e2e_table_row() {
    awk -v first="$2" -v second="$3" '
        $1 == "#" && $2 == "row:" && $3 == first && $4 == second {
            for (i = 5; i <= NF; i++) printf "%s%s", $i, (i < NF ? " " : "\n")
            found = 1
            exit
        }
        END { exit !found }' "$1"
}

# pids_whose_command_line GREP_OPTION... PATTERN: the ids of the machine's processes whose command line
# (its words joined by blanks) matches PATTERN as grep's options say (-F a fixed text, -i in any case), one
# a line; alive or not yet reaped, whatever they are doing.
pids_whose_command_line() {
    local proc
    for proc in /proc/[0-9]*; do
        { tr '\0' ' ' <"$proc/cmdline"; } 2>/dev/null | grep -q "$@" && echo "${proc#/proc/}"
    done
    return 0
}

# e2e_stop_compositor PID: ends a Wayland compositor this shell started, and what it started:
# Xwayland and the shell's helpers normally end with their compositor; whatever is left, ends now.
e2e_stop_compositor() {
    [[ -n $1 ]] || return 0
    local children pid
    children=$(ps -o pid= --ppid "$1" 2>/dev/null || true)
    e2e_stop_pid "$1"
    for pid in $children; do kill -TERM "$pid" 2>/dev/null || true; done
}

# e2e_stop_pid PID: ends one process that this shell started, politely first.
e2e_stop_pid() {
    local pid=$1
    [[ -n $pid ]] || return 0
    kill -0 "$pid" 2>/dev/null || {
        wait "$pid" 2>/dev/null || true
        return 0
    }
    kill -TERM "$pid" 2>/dev/null || true
    local i
    for ((i = 0; i < 100; i++)); do
        e2e_pid_running "$pid" || break
        sleep 0.02
    done
    if e2e_pid_running "$pid"; then kill -KILL "$pid" 2>/dev/null || true; fi
    wait "$pid" 2>/dev/null || true
}

# True while PID runs; an exited child that is not reaped yet (a zombie) does not run.
e2e_pid_running() {
    local state
    state=$(ps -o stat= -p "$1" 2>/dev/null) || return 1
    [[ -n $state && $state != Z* ]]
}

# e2e_start_xvfb SCREEN DIR: a new Xvfb on a free display number; sets and exports DISPLAY, E2E_XVFB_PID.
e2e_start_xvfb() {
    local screen=$1 dir=$2
    [[ $screen =~ ^[0-9]+x[0-9]+x[0-9]+$ ]] || e2e_die "screen size '$screen' is not WIDTHxHEIGHTxDEPTH"
    local fdFile="$dir/xvfb.display"
    : >"$fdFile"
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$fdFile" >"$dir/xvfb.log" 2>&1 &
    E2E_XVFB_PID=$!
    e2e_wait_started "$E2E_WAIT_SECONDS" "$dir/xvfb.log" \
        "Xvfb did not report a display number within ${E2E_WAIT_SECONDS}s" e2e_display_number_written "$fdFile"
    DISPLAY=":$(head -n1 "$fdFile" | tr -d '[:space:]')"
    export DISPLAY
    e2e_wait_started "$E2E_WAIT_SECONDS" "$dir/xvfb.log" "Xvfb on $DISPLAY does not answer xprop -root" \
        e2e_display_answers
}

e2e_display_number_written() {
    e2e_pid_running "$E2E_XVFB_PID" || e2e_die "Xvfb exited at start"
    grep -qE '^[0-9]+$' "$1"
}

e2e_display_answers() { xprop -root -notype _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1; }

# e2e_start_openbox DIR: openbox with a configuration of its own; sets E2E_OPENBOX_PID.
e2e_start_openbox() {
    local dir=$1
    local config="$dir/xdg-config"
    mkdir -p "$config/openbox" "$dir/xdg-cache" "$dir/xdg-data"
    e2e_write_openbox_rc "$config/openbox/rc.xml"
    echo '<openbox_menu xmlns="http://openbox.org/3.4/menu"/>' >"$config/openbox/menu.xml"
    XDG_CONFIG_HOME="$config" XDG_CONFIG_DIRS="$config" XDG_CACHE_HOME="$dir/xdg-cache" \
        XDG_DATA_HOME="$dir/xdg-data" openbox --config-file "$config/openbox/rc.xml" >"$dir/openbox.log" 2>&1 &
    E2E_OPENBOX_PID=$!
    e2e_wait_started "$E2E_WAIT_SECONDS" "$dir/openbox.log" \
        "openbox did not take over $DISPLAY within ${E2E_WAIT_SECONDS}s" e2e_openbox_ready
}

e2e_openbox_ready() {
    e2e_pid_running "$E2E_OPENBOX_PID" || e2e_die "openbox exited at start (see its log above)"
    e2e_wm_named Openbox
}

# Stock openbox behaviour, written out so that no user or system file changes it: the Clearlooks theme
# (frame extents 1, 1, 20, 1), new windows always focused, click to focus and raise, Alt+Tab goes to the
# next window, Alt+F4 closes.
e2e_write_openbox_rc() {
    cat >"$1" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <resistance><strength>0</strength><screen_edge_strength>0</screen_edge_strength></resistance>
  <focus>
    <focusNew>yes</focusNew><followMouse>no</followMouse><focusLast>yes</focusLast>
    <underMouse>no</underMouse><focusDelay>0</focusDelay><raiseOnFocus>no</raiseOnFocus>
  </focus>
  <placement><policy>Smart</policy><center>yes</center><monitor>Primary</monitor></placement>
  <theme>
    <name>Clearlooks</name><titleLayout>NLIMC</titleLayout><keepBorder>yes</keepBorder>
    <animateIconify>no</animateIconify>
  </theme>
  <menu><file>menu.xml</file><hideDelay>0</hideDelay></menu>
  <desktops><number>1</number><firstdesk>1</firstdesk><popupTime>0</popupTime></desktops>
  <resize><drawContents>yes</drawContents><popupShow>Never</popupShow></resize>
  <margins><top>0</top><bottom>0</bottom><left>0</left><right>0</right></margins>
  <keyboard>
    <keybind key="A-F4"><action name="Close"/></keybind>
    <keybind key="A-Tab"><action name="NextWindow"/></keybind>
    <keybind key="A-space"><action name="ShowMenu"><menu>client-menu</menu></action></keybind>
  </keyboard>
  <mouse>
    <dragThreshold>1</dragThreshold><doubleClickTime>500</doubleClickTime>
    <context name="Frame">
      <mousebind button="A-Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
      <mousebind button="A-Left" action="Drag"><action name="Move"/></mousebind>
    </context>
    <context name="Titlebar">
      <mousebind button="Left" action="Drag"><action name="Move"/></mousebind>
    </context>
    <context name="Titlebar Top Right Bottom Left TLCorner TRCorner BRCorner BLCorner">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
      <mousebind button="Right" action="Press">
        <action name="Focus"/><action name="Raise"/><action name="ShowMenu"><menu>client-menu</menu></action>
      </mousebind>
    </context>
    <context name="Client">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
      <mousebind button="Middle" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
      <mousebind button="Right" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
    </context>
    <context name="Close">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
      <mousebind button="Left" action="Click"><action name="Close"/></mousebind>
    </context>
    <context name="Iconify">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
      <mousebind button="Left" action="Click"><action name="Iconify"/></mousebind>
    </context>
    <context name="Maximize">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
      <mousebind button="Left" action="Click"><action name="ToggleMaximize"/></mousebind>
    </context>
  </mouse>
  <applications>
    <application class="*"><focus>yes</focus></application>
  </applications>
</openbox_config>
EOF
}

# ---------------------------------------------------------------------------------------------------
# The program under test

# kovra_start: starts $KOVRA in the background and waits for its main window to be viewable.
# Sets KOVRA_PID, KOVRA_LOG and KOVRA_MAIN (the main window's id).
kovra_start() {
    [[ -x ${KOVRA:-} ]] || e2e_die "KOVRA is not an executable: '${KOVRA:-}'"
    E2E_KOVRA_RUNS=$((E2E_KOVRA_RUNS + 1))
    KOVRA_LOG="$E2E_TMP/kovra.$E2E_KOVRA_RUNS.log"
    QT_QPA_PLATFORM=xcb "$KOVRA" "$@" >"$KOVRA_LOG" 2>&1 &
    KOVRA_PID=$!
    echo "$KOVRA_PID" >>"$E2E_TMP/pids"  # the runner ends whatever is left when the test dies
    KOVRA_MAIN=$(window_wait_viewable kovra) || {
        cat "$KOVRA_LOG" >&2
        e2e_die "the main window \"kovra\" of pid $KOVRA_PID did not appear"
    }
}

# kovra_wait_exit [SECONDS]: waits for the program to end and reaps it; sets KOVRA_EXIT. Fails if it runs on.
kovra_wait_exit() {
    local seconds=${1:-$E2E_WAIT_SECONDS}
    if ! e2e_poll "$seconds" kovra_ended; then
        KOVRA_EXIT=running
        return 1
    fi
    KOVRA_EXIT=0
    wait "$KOVRA_PID" || KOVRA_EXIT=$?
    return 0
}

kovra_ended() { ! e2e_pid_running "$KOVRA_PID"; }
kovra_running() { e2e_pid_running "$KOVRA_PID"; }

# kovra_stop: ends the program if it still runs (the test's own clean-up between runs).
kovra_stop() {
    [[ -n ${KOVRA_PID:-} ]] || return 0
    e2e_stop_pid "$KOVRA_PID"
    KOVRA_PID=
}

# ---------------------------------------------------------------------------------------------------
# Windows

# window_find TITLE: ids of the program's windows (mapped or not) whose title is exactly TITLE.
window_find() {
    local title=$1 id
    local -a ids=()
    mapfile -t ids < <(xdotool search --all --pid "$KOVRA_PID" --name "^$(e2e_regex_quote "$title")\$" 2>/dev/null ||
        true)
    for id in "${ids[@]}"; do
        [[ $(xdotool getwindowname "$id" 2>/dev/null) == "$title" ]] && echo "$id"
    done
    return 0
}

e2e_regex_quote() { sed -e 's/[][\.*^$(){}?+|/]/\\&/g' <<<"$1"; }

# window_id TITLE: the one window with that title; fails when there is none or several.
window_id() {
    local -a ids=()
    mapfile -t ids < <(window_find "$1")
    ((${#ids[@]} == 1)) || {
        e2e_log "expected one window titled \"$1\", found ${#ids[@]}: ${ids[*]:-}"
        return 1
    }
    echo "${ids[0]}"
}

# window_wait_viewable TITLE [SECONDS]: waits until one window with that title is viewable; prints its id.
window_wait_viewable() {
    local title=$1 seconds=${2:-$E2E_WAIT_SECONDS} found=
    # The id is the one the poll found: asking again can miss it while another window of the program
    # comes or goes (a search that meets a window being destroyed finds nothing).
    _window_viewable_found() { found=$(window_viewable_titled "$title"); }
    e2e_poll "$seconds" _window_viewable_found || {
        e2e_log "no viewable window titled \"$title\" after ${seconds}s"
        return 1
    }
    echo "$found"
}

window_viewable_titled() {
    local id
    for id in $(window_find "$1"); do
        if window_viewable "$id"; then
            echo "$id"
            return 0
        fi
    done
    return 1
}

# error_box: the viewable window titled "kovra" that is not the main window.
error_box() {
    local id
    for id in $(window_find kovra); do
        [[ $id != "$KOVRA_MAIN" ]] && window_viewable "$id" && {
            echo "$id"
            return 0
        }
    done
    return 1
}

# window_wait_hidden ID [SECONDS]: waits until the window is no longer viewable.
window_wait_hidden() {
    e2e_poll "${2:-$E2E_WAIT_SECONDS}" window_not_viewable "$1"
}

window_map_state() { xwininfo -id "$1" 2>/dev/null | awk -F': *' '/Map State/ {print $2}'; }
window_viewable() { [[ $(window_map_state "$1") == IsViewable ]]; }
window_not_viewable() { ! window_viewable "$1"; }

# window_geometry ID: "X Y W H" of the window itself (for a client: its client area) in root coordinates.
window_geometry() {
    xwininfo -id "$1" | awk -F': *' '
        /Absolute upper-left X/ {x = $2} /Absolute upper-left Y/ {y = $2}
        /^ *Width/ {w = $2} /^ *Height/ {h = $2}
        END {print x, y, w, h}'
}

# window_frame ID: the window manager's frame around a client, the ancestor that is a child of the root.
# (xdotool getwindowgeometry adds the frame offset twice on framed windows, hence the tree walk.)
window_frame() {
    local id=$1 parent root tree
    while :; do
        tree=$(xwininfo -children -id "$id") || return 1
        root=$(awk '/Root window id:/ {print $4}' <<<"$tree")
        parent=$(awk '/Parent window id:/ {print $4}' <<<"$tree")
        if [[ $parent == "$root" ]]; then
            echo "$id"
            return 0
        fi
        id=$((parent))
    done
}

window_frame_geometry() { window_geometry "$(window_frame "$1")"; }
client_pos() { window_geometry "$1" | cut -d' ' -f1-2; }  # ID: "X Y" of its client area
settled_pos() {  # ID: the client position once it has stayed the same for half a second (bounded)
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
client_at() { [[ $(client_pos "$1") == "$2" ]]; }         # ID "X Y"

# screen_size: "WIDTH HEIGHT" of the root window.
screen_size() { window_geometry "$(xwininfo -root | awk '/Window id:/ {print $4}')" | cut -d' ' -f3-; }

# window_frame_extents ID: "LEFT RIGHT TOP BOTTOM" from _NET_FRAME_EXTENTS.
window_frame_extents() {
    xprop -id "$1" -notype _NET_FRAME_EXTENTS | awk -F'= ' '/=/ {gsub(/,/, ""); print $2}'
}

window_net_state() { xprop -id "$1" -notype _NET_WM_STATE 2>/dev/null | sed -n 's/^_NET_WM_STATE = //p'; }
window_skips_taskbar() { [[ $(window_net_state "$1") == *_NET_WM_STATE_SKIP_TASKBAR* ]]; }
box_is_modal() { [[ $(window_net_state "$1") == *_NET_WM_STATE_MODAL* ]]; }
window_iconic() {
    xprop -id "$1" -notype WM_STATE 2>/dev/null | grep -q 'window state: Iconic'
}

# root_window_list PROPERTY: the ids of a root window list (_NET_CLIENT_LIST, _NET_CLIENT_LIST_STACKING),
# one a line, bottom first for the stacking list.
root_window_list() {
    local id
    for id in $(xprop -root -notype "$1" | sed -n 's/^[^#]*# //p' | tr ',' ' '); do
        printf '%d\n' "$id"
    done
}

# taskbar_entries: the managed client windows a taskbar shows (no _NET_WM_STATE_SKIP_TASKBAR), one a line.
taskbar_entries() {
    local id state
    for id in $(root_window_list _NET_CLIENT_LIST); do
        # A window destroyed since the list was read (KWin's frame probe lives for a moment) is no entry.
        state=$(xprop -id "$id" -notype _NET_WM_STATE 2>/dev/null) || continue
        [[ $state == *_NET_WM_STATE_SKIP_TASKBAR* ]] || echo "$id"
    done
}
only_main_on_taskbar() { [[ $(taskbar_entries | paste -sd ' ') == "$KOVRA_MAIN" ]]; }
# one_taskbar_entry WHEN: checks that the program's only taskbar entry is its main window's.
one_taskbar_entry() {
    # A window that has just closed, or that a window manager withdrew late, may be listed a moment
    # before it has its state (the program asks for it again once the window is mapped).
    e2e_poll 2 only_main_on_taskbar || true
    check_eq "$1: one taskbar entry, the main window's" "$KOVRA_MAIN" "$(taskbar_entries | paste -sd ' ')"
}

# stacking_of ID...: the given windows in their order in _NET_CLIENT_LIST_STACKING, bottom first;
# a window the window manager does not list is left out.
stacking_of() {
    local id wanted
    for id in $(root_window_list _NET_CLIENT_LIST_STACKING); do
        for wanted in "$@"; do [[ $id == "$wanted" ]] && echo "$id"; done
    done
    return 0
}

# The first value: xfwm4 writes a second one (0) after it.
active_window() {
    xprop -root -notype _NET_ACTIVE_WINDOW | sed -n 's/^[^#]*# *//p' | cut -d, -f1 | xargs printf '%d\n'
}
window_is_active() { [[ $(active_window) == "$1" ]]; }
wait_active() { e2e_poll "${2:-$E2E_WAIT_SECONDS}" window_is_active "$1"; }
stays_active() {  # ID [MS]: true when the window is active at every look for MS (a second)
    local until=$(($(e2e_now_ms) + ${2:-1000}))
    while (($(e2e_now_ms) < until)); do
        window_is_active "$1" || return 1
        sleep 0.05
    done
}

# ---------------------------------------------------------------------------------------------------
# Input, in client coordinates of a window (the pointer is moved to absolute root coordinates)

client_to_root() {  # ID X Y
    local gx gy
    read -r gx gy _ _ < <(window_geometry "$1")
    echo "$((gx + $2)) $((gy + $3))"
}

pointer_to() {  # ID X Y
    local rx ry
    read -r rx ry < <(client_to_root "$1" "$2" "$3")
    xdotool mousemove "$rx" "$ry"
}

# Two presses within the desktop's double-click time (400 ms in Qt) make a double click, whose second press
# starts no click on a picture: a press that is meant as a click of its own comes later than that.
E2E_DOUBLE_CLICK_MS=500
apart_from_last_press() {
    local stamp="$E2E_TMP/last_press" last now
    last=$(cat "$stamp" 2>/dev/null || echo 0)
    now=$(e2e_now_ms)
    if ((now - last < E2E_DOUBLE_CLICK_MS)); then
        sleep "$(printf '0.%03d' $((E2E_DOUBLE_CLICK_MS - (now - last))))"
    fi
}
note_press() { e2e_now_ms >"$E2E_TMP/last_press"; }

click_at() {  # ID X Y [BUTTON]
    pointer_to "$1" "$2" "$3"
    apart_from_last_press
    xdotool click "${4:-1}"
    note_press
}
right_click_at() { click_at "$1" "$2" "$3" 3; }
middle_click_at() { click_at "$1" "$2" "$3" 2; }
double_click_at() {
    pointer_to "$1" "$2" "$3"
    apart_from_last_press
    xdotool click --repeat 2 --delay 80 1
    note_press
}

# drag_at ID X1 Y1 X2 Y2 [X Y ...]: left press at the first point, moves through the others, release at the
# last. The pauses let the window manager take its pointer grab between the steps, as a hand would.
drag_at() {
    local id=$1
    shift
    pointer_to "$id" "$1" "$2"
    apart_from_last_press
    xdotool mousedown 1
    note_press
    shift 2
    while (($# >= 2)); do
        sleep 0.05
        pointer_to "$id" "$1" "$2"
        shift 2
    done
    sleep 0.05
    xdotool mouseup 1
}

# drag_title ID DX DY [GRAB]: drags a framed window by its title bar, the way a player moves it. The
# pointer takes hold at GRAB of the frame's width (a fraction N/D, 1/3 unless given), and never nearer
# than 10 pixels to the screen's right edge: a press off the screen would hold nothing.
drag_title() {
    local grab=${4:-1/3} fx fy fw screenW
    [[ $grab =~ ^[0-9]+/[1-9][0-9]*$ ]] || e2e_die "drag_title: grab point '$grab' is not a fraction N/D"
    read -r fx fy fw _ < <(window_frame_geometry "$1")
    read -r screenW _ < <(screen_size)
    # The fraction is spliced in as written, so that it reads (fw * N) / D; as a variable it would be N / D.
    # shellcheck disable=SC2004
    local x=$((fx + fw * $grab)) y=$((fy + 10))
    ((x < screenW - 10)) || x=$((screenW - 10))
    xdotool mousemove "$x" "$y"
    apart_from_last_press
    xdotool mousedown 1
    note_press
    sleep 0.05
    xdotool mousemove $((x + $2 / 2)) $((y + $3 / 2))
    sleep 0.05
    xdotool mousemove $((x + $2)) $((y + $3))
    sleep 0.05
    xdotool mouseup 1
}

# click_close_box ID: the close box at the right end of the title bar.
click_close_box() {
    local fx fy fw
    read -r fx fy fw _ < <(window_frame_geometry "$1")
    xdotool mousemove $((fx + fw - 10)) $((fy + 10))
    apart_from_last_press
    xdotool click 1
    note_press
}

window_close() { wmctrl -i -c "$1"; }  # the window manager's close, as the window menu's Close does

# key_to ID KEY...: activates the window and types the keys through the server, as a keyboard does.
key_to() {
    local id=$1
    shift
    xdotool windowactivate --sync "$id" >/dev/null 2>&1 || true
    wait_active "$id" || {
        e2e_log "window $id did not become active for keys $*"
        return 1
    }
    xdotool key --clearmodifiers "$@"
}

# Watching the frames of the window manager: an xev log of the root's substructure events.
# frames_watch_start: starts the log and returns once xev listens; sets E2E_XEV_LOG.
frames_watch_start() {
    E2E_XEV_LOG="$E2E_TMP/root-events.log"
    xev -root -event substructure -event property >"$E2E_XEV_LOG" 2>&1 &
    echo $! >>"$E2E_TMP/pids"
    e2e_poll "$E2E_WAIT_SECONDS" frames_watch_hears || e2e_die "xev does not report root events"
}

frames_watch_hears() {
    xprop -root -f _KOVRA_E2E_PING 8s -set _KOVRA_E2E_PING ping
    grep -q '_KOVRA_E2E_PING' "$E2E_XEV_LOG"
}

# frame_positions_while_mapped FRAME: "X Y" of each position the frame had from the moment it was mapped
# (the last one before the map first) until it was unmapped; one line per change of place.
frame_positions_while_mapped() {
    awk -v frame="$(printf '0x%x' "$1")" '
        /^[A-Za-z]+ event,/ { kind = $1; next }
        kind != "" {
            line = $0; k = kind; kind = ""
            if (!match(line, /window 0x[0-9a-f]+/)) next
            if (substr(line, RSTART + 7, RLENGTH - 7) != frame) next
            if ((k == "ConfigureNotify" || k == "CreateNotify") && match(line, /\([-0-9]+,[-0-9]+\)/)) {
                pos = substr(line, RSTART + 1, RLENGTH - 2); sub(",", " ", pos)
                if (mapped && pos != last) print pos
                last = pos
            } else if (k == "MapNotify" && !done) { mapped = 1; if (last != "") print last }
            else if (k == "UnmapNotify" && mapped) { mapped = 0; done = 1 }
        }' "$E2E_XEV_LOG"
}

# ---------------------------------------------------------------------------------------------------
# Pictures

# screenshot NAME: saves the whole screen as $E2E_TMP/NAME.png; prints the path.
screenshot() {
    local path="$E2E_TMP/$1.png"
    import -window root "$path"
    echo "$path"
}

# pixel_at PNG X Y: "R G B" of one pixel, 8 bits each.
pixel_at() {
    convert "$1" -crop "1x1+$2+$3" +repage -depth 8 txt:- |
        sed -n 's/.*srgba\?(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p; s/.*rgba\?(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p' |
        head -n1
}

# crop PNG WxH+X+Y OUT: one rectangle of a picture.
crop() { convert "$1" -crop "$2" +repage "$3"; }

# pixels_differing A B [FUZZ%]: how many pixels of two same-sized pictures differ by more than FUZZ.
pixels_differing() {
    local out
    out=$(compare -metric AE -fuzz "${3:-0}%" "$1" "$2" null: 2>&1 >/dev/null) || true
    [[ $out =~ ^[0-9.e+]+$ ]] || {
        e2e_log "compare $1 $2: $out"
        echo 999999999
        return 0
    }
    printf '%.0f\n' "$out"
}

# pictures_same A B: two pictures of the same size with every pixel alike.
pictures_same() {
    [[ $(identify -format '%wx%h' "$1") == "$(identify -format '%wx%h' "$2")" ]] &&
        (($(pixels_differing "$1" "$2") == 0))
}

# ---------------------------------------------------------------------------------------------------
# Checks: a failed check is reported and counted, the test goes on; e2e_finish gives the verdict.

e2e_pass() {
    E2E_CHECKS=$((E2E_CHECKS + 1))
    printf '  ok   %s\n' "$1"
}

e2e_fail() {
    E2E_CHECKS=$((E2E_CHECKS + 1))
    E2E_FAILURES=$((E2E_FAILURES + 1))
    printf '  FAIL %s\n' "$1"
    [[ -z ${2:-} ]] || printf '       %s\n' "$2"
}

check_eq() {  # DESCRIPTION EXPECTED ACTUAL
    if [[ $2 == "$3" ]]; then e2e_pass "$1"; else e2e_fail "$1" "expected '$2', got '$3'"; fi
}

check() {  # DESCRIPTION COMMAND...
    local what=$1
    shift
    if "$@"; then e2e_pass "$what"; else e2e_fail "$what" "failed: $*"; fi
}

check_not() {  # DESCRIPTION COMMAND...
    local what=$1
    shift
    if "$@"; then e2e_fail "$what" "unexpectedly true: $*"; else e2e_pass "$what"; fi
}

# require DESCRIPTION COMMAND...: a precondition; the test cannot go on without it.
require() {
    local what=$1
    shift
    "$@" || e2e_die "precondition failed: $what ($*)"
}

# check_all_differ ARRAY: every two pictures of an associative array (cause -> PNG) differ.
check_all_differ() {
    local -n pictures=$1
    local -a names=("${!pictures[@]}")
    local i j same
    for ((i = 0; i < ${#names[@]}; i++)); do
        for ((j = i + 1; j < ${#names[@]}; j++)); do
            same=no
            if pictures_same "${pictures[${names[i]}]}" "${pictures[${names[j]}]}"; then same=yes; fi
            check_eq "the boxes for \"${names[i]}\" and \"${names[j]}\" differ" no "$same"
        done
    done
}

e2e_section() { printf '%s\n' "-- $*"; }

e2e_finish() {
    if ((E2E_FAILURES > 0)); then
        printf '%d of %d checks failed\n' "$E2E_FAILURES" "$E2E_CHECKS"
        exit 1
    fi
    printf 'all %d checks passed\n' "$E2E_CHECKS"
    exit 0
}
