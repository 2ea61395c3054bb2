#!/usr/bin/env bash
# The longest time the window thread stood still during a print, in every case of the print fault
# table (tests/unit/printing/PrintFaultTest.cpp), with the whole run (the test program, its private
# scheduler, the relays) held to one processor and then to two. From the repository root:
#
#   bench/print_stalls.sh [BUILD] [ROUNDS]
#
# BUILD (default build) holds tests/kovra_unit_tests; ROUNDS (default 1) runs of each case at each
# processor count, one after the other. The case's event loop turns every millisecond (a precise
# timer); the figure is the longest gap between two turns, the worst of the rounds, next to the time
# from the click to the print's end (KOVRA_STALL_CASES: only these cases); a "!" marks a figure from a round whose test failed. Prints one
# Markdown table.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build=$(cd "${1:-$root/build}" && pwd)
rounds=${2:-1}
tests=$build/tests/kovra_unit_tests
[[ -x $tests ]] || { echo "print_stalls: no $tests (build it first)" >&2; exit 1; }
command -v taskset >/dev/null || { echo "print_stalls: 'taskset' is missing (util-linux)" >&2; exit 1; }

last=$(($(nproc) - 1))
declare -A cpus=([1]="$last" [2]="$((last - 1)),$last")
cases=${KOVRA_STALL_CASES:-}
[[ -n $cases ]] || cases=$("$tests" --gtest_list_tests --gtest_filter='Cases/PrintFaultTest.*' | sed -n 's|^  [A-Za-z]*/\([A-Za-z]*\).*|\1|p')

# measure CASE PROCESSORS: "STILL_MS TOOK_MS" of the worst round; a round whose test failed marks
# its figures with a "!"
measure() {
    local worst=0 took=0 output line still answered mark=
    for _ in $(seq 1 "$rounds"); do
        # A session of its own: the kernel continues a stopped process (the scheduler a case stops)
        # whose process group an exit elsewhere in the session leaves orphaned.
        output=$(QT_QPA_PLATFORM=offscreen setsid -w taskset -c "${cpus[$2]}" "$root/tests/cups/with_cupsd.sh" "$tests" \
            --gtest_filter="Cases/PrintFaultTest.*/$1" 2>/dev/null || true)
        if ! grep -q '^\[  PASSED  \] 1 test' <<<"$output"; then
            mark='!'
            echo "$output" >"${TMPDIR:-/tmp}/print_stalls.$1.$2.log"
            echo "print_stalls: $1 on $2 processor(s) failed: ${TMPDIR:-/tmp}/print_stalls.$1.$2.log" >&2
        fi
        line=$(grep -m1 "^$1: answered after" <<<"$output" || true)
        [[ -n $line ]] || { echo "-! -!"; return; }
        answered=$(sed -n 's/.*answered after \([0-9]*\) ms.*/\1/p' <<<"$line")
        still=$(sed -n 's/.*still for at most \([0-9]*\) ms.*/\1/p' <<<"$line")
        ((still > worst)) && worst=$still
        ((answered > took)) && took=$answered
    done
    echo "$worst$mark $took$mark"
}

echo "| Case | Longest stand-still, 1 processor | Longest stand-still, 2 processors | Click to the print's end (1 / 2 processors) |"
echo "|---|---:|---:|---|"
for name in $cases; do
    read -r one tookOne < <(measure "$name" 1)
    read -r two tookTwo < <(measure "$name" 2)
    echo "| $name | $one ms | $two ms | $tookOne ms / $tookTwo ms |"
done
