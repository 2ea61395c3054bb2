#!/usr/bin/env bash
# check_desktop_launch.sh BUILD_DIR CMAKE
# Installs the build into a fresh prefix, opens its desktop entry as a desktop would (`gio launch`,
# with the prefix's bin/ on PATH) on a private X display, and checks that the installed program
# comes up with the window class the entry announces. Then ends that program and the display.
set -euo pipefail

readonly kId=io.github.kovra.Kovra
readonly kWaitSeconds=15

build=$1
cmake=$2

work=$(mktemp -d)
xvfbPid=""
kovraPid=""
# shellcheck source=manifest.sh
source "$(dirname "${BASH_SOURCE[0]}")/manifest.sh"
manifest_save "$build" "$work"
cleanup() {
    manifest_restore
    if [[ -n $kovraPid ]]; then
        kill "$kovraPid" 2>/dev/null || true
    fi
    if [[ -n $xvfbPid ]]; then
        kill "$xvfbPid" 2>/dev/null || true
        wait "$xvfbPid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' HUP INT TERM PIPE

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Runs a command until it succeeds, for at most kWaitSeconds.
poll() {
    local deadline=$((SECONDS + kWaitSeconds))
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.05
    done
}

for need in Xvfb:xvfb xprop:x11-utils xwininfo:x11-utils gio:libglib2.0-bin; do
    command -v "${need%%:*}" >/dev/null || fail "${need%%:*} is missing (package ${need#*:})"
done

prefix=$work/prefix
"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 \
    || { cat "$work/install.log" >&2; fail "cmake --install failed"; }
desktop=$prefix/share/applications/$kId.desktop
wmClass=$(sed -n 's/^StartupWMClass=//p' "$desktop")

# -noreset: this script's own short-lived clients (xprop, xwininfo) would otherwise reset the server as
# each leaves, and a program connecting in that moment is refused.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfbPid=$!
poll test -s "$work/display" || fail "Xvfb did not start"
DISPLAY=:$(tr -d '[:space:]' <"$work/display")
export DISPLAY
poll xprop -root >/dev/null 2>&1 || fail "the X display does not answer"

# The window of the given class (both parts of WM_CLASS), in hex; none yet is not an error.
WindowOfClass() {
    xwininfo -root -tree 2>/dev/null | awk -v want="(\"$1\" \"$1\")" 'index($0, want) { print $1; exit }'
}
FoundWindow() {
    window=$(WindowOfClass "$wmClass")
    [[ -n $window ]]
}

# From a folder of its own, so that the program can only come from PATH.
mkdir "$work/cwd"
(cd "$work/cwd" && PATH=$prefix/bin:$PATH QT_QPA_PLATFORM=xcb gio launch "$desktop") >"$work/gio.log" 2>&1 \
    || { cat "$work/gio.log" >&2; fail "gio launch could not open $desktop"; }

window=""
poll FoundWindow || {
    cat "$work/gio.log" >&2
    fail "no window of class \"$wmClass\" appeared after opening the desktop entry"
}
kovraPid=$(xprop -id "$window" _NET_WM_PID | sed -n 's/.* = \([0-9]*\)$/\1/p')
[[ -n $kovraPid ]] || fail "the window $window names no process"
exe=$(readlink -f "/proc/$kovraPid/exe")
[[ $exe == "$(readlink -f "$prefix/bin/kovra")" ]] || {
    kovraPid=""  # not ours to end
    fail "the desktop entry started $exe, not the installed program"
}
echo "desktop entry opened $exe as window $window of class \"$wmClass\""
