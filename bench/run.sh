#!/usr/bin/env bash
# Runs every benchmark side by side with its baseline and prints one Markdown
# table of ratios (ours / baseline). From the repository root:
#
#   bench/run.sh [ROUNDS]
#
# ROUNDS (default 15) is the number of alternating rounds per figure. It
# builds the benchmarks (Release, in build-bench/), starts a private Xvfb with
# openbox, and runs bench_runner under a private CUPS scheduler
# (tests/cups/with_cupsd.sh); all of them are stopped on every way out. Give it
# processors of its own (taskset -c 2-5 bench/run.sh): everything it starts
# shares them, and each program measured is held in turn to the first one, two
# and four of them. The
# screen is three windows wide at twice the density (6144x1600x24), so that a
# window and the baseline's window repainted side by side never cover each
# other at either density: an obscured window costs the X server nothing to
# update. bench/README.md says
# how each figure is measured. Logs of the programs measured go to a temporary folder, kept only when
# a run fails.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-bench"
rounds=${1:-15}
[[ $rounds =~ ^[0-9]+$ ]] || { echo "usage: bench/run.sh [ROUNDS]" >&2; exit 2; }

for tool in cmake ninja Xvfb openbox xprop djpeg cupsd lpadmin lpstat; do
    command -v "$tool" >/dev/null || { echo "bench: '$tool' is missing" >&2; exit 1; }
done

targets=(bench_runner bench_startup_kovra bench_startup_baseline bench_frame_watch bench_floor bench_memory
    bench_decode bench_repaint bench_print bench_print_floor)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$build" "${targets[@]}" >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/kovra-bench.XXXXXX")
xvfbPid=
openboxPid=
runnerPid=
status=1

Stop() {  # PID: ends one process started here, politely first
    local pid=$1
    [[ -n $pid ]] || return 0
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 1 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.02
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

# The runner leads a process group of its own (the scheduler and the programs
# measured are in it): ending the group ends them all, and with_cupsd.sh then
# removes its folder.
StopGroup() {  # PID of the group's leader
    local pid=$1
    [[ -n $pid ]] || return 0
    kill -TERM -- "-$pid" 2>/dev/null || true
    for _ in $(seq 1 150); do
        kill -0 -- "-$pid" 2>/dev/null || break
        sleep 0.02
    done
    kill -KILL -- "-$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

Cleanup() {
    trap - EXIT HUP INT TERM PIPE
    StopGroup "$runnerPid"
    Stop "$openboxPid"
    Stop "$xvfbPid"
    if ((status == 0)); then
        rm -rf "$work"
    else
        echo "bench: logs kept in $work" >&2
    fi
    exit "$status"
}
trap Cleanup EXIT
trap 'status=129; exit' HUP
trap 'status=130; exit' INT
trap 'status=143; exit' TERM
trap 'status=141; exit' PIPE

Poll() {  # SECONDS COMMAND...: every 20 ms until the command succeeds
    local tries=$(($1 * 50))
    shift
    for _ in $(seq 1 "$tries"); do
        "$@" && return 0
        sleep 0.02
    done
    return 1
}

# A display of our own, on a free display number.
Xvfb -displayfd 3 -screen 0 6144x1600x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfbPid=$!
Poll 10 grep -qE '^[0-9]+$' "$work/display" || { cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
Poll 10 xprop -root >/dev/null 2>&1

# openbox with its stock configuration, not the user's.
mkdir -p "$work/xdg-config" "$work/xdg-cache" "$work/xdg-data"
mkdir -m 700 "$work/xdg-runtime"
export XDG_CONFIG_HOME="$work/xdg-config" XDG_CACHE_HOME="$work/xdg-cache" XDG_DATA_HOME="$work/xdg-data"
export XDG_RUNTIME_DIR="$work/xdg-runtime"
openbox >"$work/openbox.log" 2>&1 &
openboxPid=$!
OpenboxReady() {
    local check
    check=$(xprop -root -notype _NET_SUPPORTING_WM_CHECK 2>/dev/null | awk '/window id/ {print $NF}')
    [[ -n $check ]] && xprop -id "$check" -notype _NET_WM_NAME 2>/dev/null | grep -q '"Openbox"'
}
Poll 10 OpenboxReady || { cat "$work/openbox.log" >&2; exit 1; }

unset QT_QPA_PLATFORM QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR WAYLAND_DISPLAY
echo "bench: display $DISPLAY, $rounds rounds per figure" >&2
setsid "$root/tests/cups/with_cupsd.sh" "$build/bench/bench_runner" --bin "$build/bench" \
    --assets "$root/assets" --rounds "$rounds" --work "$work" >"$work/table.md" &
runnerPid=$!
runnerStatus=0
wait "$runnerPid" || runnerStatus=$?
runnerPid=
cat "$work/table.md"
status=$runnerStatus
