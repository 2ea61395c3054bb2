#!/usr/bin/env bash
# Click to the job in the queue, ours against Qt's own lossless print path (bench_print --spool, in
# alternating rounds), with the whole run (the program, Qt's printer and the private scheduler) held
# by taskset to one, two and four processors. From the repository root:
#
#   bench/print_spool.sh [BUILD] [ROUNDS] [BEFORE]
#
# BUILD (default build-bench, as bench/run.sh builds it) holds bench/bench_print; ROUNDS (default 30)
# rounds per window and processor count. BEFORE names the build folder of another commit's
# bench_print (built with this bench/print.cpp), run in the same way right after each of ours: its
# rows carry "before". KOVRA_BENCH_CPUS lists the three processor sets (default: the machine's last
# one, two and four). Prints one Markdown table: the medians of ours and of the baseline, the median
# of the per-round ratios and their quartiles, and the median time to the print's end on the window
# thread (after the job's first state has been read).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build=$(cd "${1:-$root/build-bench}" && pwd)
rounds=${2:-30}
before=${3:+$(cd "$3" && pwd)}
command -v taskset >/dev/null || { echo "print_spool: 'taskset' is missing (util-linux)" >&2; exit 1; }
last=$(($(nproc) - 1))
read -r -a sets <<<"${KOVRA_BENCH_CPUS:-$last $((last - 1))-$last $((last - 3))-$last}"

# summary NAME CPUS FILE: one table row per window from the spool lines in FILE
summary() {
    local name=$1 cpus=$2 file=$3 form
    for form in $(awk '$1 == "spool" {print $2}' "$file" | sort -u); do
        awk -v form="$form" '$1 == "spool" && $2 == form {print $3, $4, $3 / $4, $5}' "$file" |
            python3 -c '
import statistics, sys
rows = [list(map(float, line.split())) for line in sys.stdin]
def q(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, int(p * (len(values) - 1) + 0.5))]
ours, base, ratio, end = (list(column) for column in zip(*rows))
print("| %s | %s | %s | %.1f ms | %.1f ms | %.3f | %.3f-%.3f, %d | %.1f ms |" % (
    sys.argv[1], sys.argv[2], sys.argv[3], statistics.median(ours) / 1e6, statistics.median(base) / 1e6,
    statistics.median(ratio), q(ratio, 0.25), q(ratio, 0.75), len(ratio), statistics.median(end) / 1e6))
' "$form" "$cpus" "$name"
    done
}

work=$(mktemp -d "${TMPDIR:-/tmp}/kovra-spool.XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "| Window | Processors | Build | Ours | Qt lossless | Ratio (median) | Spread (p25-p75, n) | Ours to the print's end |"
echo "|---|---|---|---:|---:|---:|---|---:|"
# count LIST: how many processors a taskset list such as 6-9 or 2,5 names
count() {
    local total=0 part
    for part in ${1//,/ }; do
        [[ $part == *-* ]] && total=$((total + ${part#*-} - ${part%-*} + 1)) || total=$((total + 1))
    done
    echo "$total"
}

for cpus in "${sets[@]}"; do
    for which in ours ${before:+before}; do
        bin=$build
        [[ $which == before ]] && bin=$before
        QT_QPA_PLATFORM=offscreen taskset -c "$cpus" "$root/tests/cups/with_cupsd.sh" \
            "$bin/bench/bench_print" --spool "$rounds" >"$work/$which" 2>"$work/$which.err" ||
            { cat "$work/$which.err" >&2; exit 1; }
        summary "$which" "$(count "$cpus") ($cpus)" "$work/$which"
    done
done
