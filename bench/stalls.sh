#!/usr/bin/env bash
# The event loop's longest stand-still while the program starts and while a secondary window is
# shown and shown again, under each window manager, for one or two builds side by side:
#
#   bench/stalls.sh [ROUNDS] [BEFORE]
#
# from the repository root. It builds bench_stalls (Release, in build-bench/); BEFORE names another
# build's bench_stalls (of an earlier commit, built the same way) to measure in alternating order in
# the same rounds. Each window manager runs on an Xvfb of its own (1280x1024), started and stopped
# as the end-to-end tests do. Prints one Markdown table: the median and the largest of the rounds'
# longest stand-stills, in milliseconds.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
rounds=${1:-7}
before=${2:-}
[[ $rounds =~ ^[0-9]+$ ]] || { echo "usage: bench/stalls.sh [ROUNDS] [BEFORE]" >&2; exit 2; }
cmake -S "$root" -B "$root/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$root/build-bench" bench_stalls >/dev/null
after="$root/build-bench/bench/bench_stalls"

# shellcheck source=../tests/e2e/lib.sh
source "$root/tests/e2e/lib.sh"

Stats() {  # VALUES (microseconds, one a line): "median / largest" in milliseconds
    sort -n | awk '{v[NR] = $1} END {printf "%.1f / %.1f", v[int((NR + 1) / 2)] / 1000, v[NR] / 1000}'
}

Measure() {  # BINARY FILE: one run, its figures appended to FILE
    QT_QPA_PLATFORM=xcb timeout 60 "$1" >>"$2" 2>/dev/null || echo "bench: a run of $1 failed" >&2
}

echo "| window manager | build | start: median / largest (ms) | show, re-show: median / largest (ms) |"
echo "|---|---|---|---|"
for wm in openbox xfwm4 kwin mutter; do
    (
        e2e_desktop_tmp stalls
        trap 'e2e_desktop_stop; rm -rf "$E2E_TMP"' EXIT
        e2e_desktop_start 1280x1024x24 "$wm" 2>/dev/null
        for ((round = 0; round < rounds; ++round)); do
            if ((round % 2 == 0)); then
                Measure "$after" "$E2E_TMP/after"
                [[ -z $before ]] || Measure "$before" "$E2E_TMP/before"
            else
                [[ -z $before ]] || Measure "$before" "$E2E_TMP/before"
                Measure "$after" "$E2E_TMP/after"
            fi
        done
        for build in before after; do
            [[ -s $E2E_TMP/$build ]] || continue
            start=$(awk '$1 == "start_stall_us" {print $2}' "$E2E_TMP/$build" | Stats)
            show=$(awk '$1 == "show_stall_us" {print $2}' "$E2E_TMP/$build" | Stats)
            echo "| $wm | $build | $start | $show |"
        done
    )
done
