#!/usr/bin/env bash
# Runs the program from start to quit under valgrind's leak checker on a private
# Xvfb display with openbox: waits for the main window "kovra" and its first
# painted frame, clicks the "Quit" sphere, and reads valgrind's report.
# Fails when a block is definitely lost with one of our sources (a layer
# folder) on its allocation stack, or when the program does not start or quit;
# every other loss and error is reported, not judged.
#   valgrind-run.sh [KOVRA_BINARY]     default: <repo>/build/kovra
#   KOVRA_VALGRIND_LOG   where valgrind's log is kept (default <repo>/build/valgrind-run.log)
#   KOVRA_VALGRIND_WAIT  bound in seconds of each wait for the program (default 180)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
kovra=${1:-$root/build/kovra}
valgrindLog=${KOVRA_VALGRIND_LOG:-$root/build/valgrind-run.log}
wait=${KOVRA_VALGRIND_WAIT:-180}

# The private display, the program's windows and the input come from the end-to-end helpers.
# shellcheck source-path=SCRIPTDIR/..
# shellcheck source=tests/e2e/lib.sh
source "$root/tests/e2e/lib.sh"
# shellcheck disable=SC2034  # read by lib.sh's waits
E2E_WAIT_SECONDS=$wait

[[ -x $kovra ]] || e2e_die "program '$kovra' is not an executable (build it: ninja -C build kovra)"
kovra="$(cd "$(dirname "$kovra")" && pwd)/$(basename "$kovra")"
for tool in valgrind Xvfb openbox xdotool xprop xwininfo import convert; do
    command -v "$tool" >/dev/null || e2e_die "'$tool' is missing (tools/setup.sh installs it)"
done
mkdir -p "$(dirname "$valgrindLog")"

e2e_desktop_tmp valgrind

cleanup() {
    local rc=$?
    trap - EXIT HUP INT TERM PIPE
    e2e_stop_pid "$KOVRA_PID"
    e2e_desktop_stop
    rm -rf "$E2E_TMP"
    exit "$rc"
}
trap cleanup EXIT
e2e_exit_on_signals

e2e_desktop_start 1024x768x24
# No session bus: without one libdbus would fork a launcher, whose copy of our heap valgrind reports too.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$E2E_TMP/no-session-bus"

# Full source paths in the stacks tell our frames from Qt's and the system's. One log per process:
# only the program's own counts, a forked helper's is a snapshot of a heap still in use.
# Losses proven to be Qt's own are suppressed, each with its proof in tools/valgrind-qt.supp.
QT_QPA_PLATFORM=xcb valgrind --leak-check=full --show-leak-kinds=all --errors-for-leak-kinds=definite \
    --suppressions="$root/tools/valgrind-qt.supp" \
    --num-callers=64 --fullpath-after= --log-file="$E2E_TMP/valgrind.%p.log" \
    "$kovra" >"$E2E_TMP/kovra.out" 2>&1 &
KOVRA_PID=$!

main=$(window_wait_viewable kovra "$wait") || {
    cat "$E2E_TMP/kovra.out" >&2
    e2e_die "the main window \"kovra\" did not appear within ${wait}s under valgrind"
}

# The first frame decodes the main menu picture; wait for it so that the run covers decoding.
window_painted() {
    local colours
    import -window "$1" "$E2E_TMP/main.png" 2>/dev/null || return 1
    colours=$(convert "$E2E_TMP/main.png" -format '%k' info: 2>/dev/null) || return 1
    ((colours > 1))
}
e2e_poll "$wait" window_painted "$main" || e2e_die "the main window was not painted within ${wait}s"

click_at "$main" 800 480  # the "Quit" sphere
e2e_poll "$wait" kovra_ended || e2e_die "the program did not quit within ${wait}s of the click on \"Quit\""
exitCode=0
wait "$KOVRA_PID" || exitCode=$?
cp "$E2E_TMP/valgrind.$KOVRA_PID.log" "$valgrindLog"
KOVRA_PID=
((exitCode == 0)) || {
    cat "$E2E_TMP/kovra.out" >&2
    e2e_die "the program exited with code $exitCode"
}
grep -q 'LEAK SUMMARY\|All heap blocks were freed' "$valgrindLog" ||
    e2e_die "valgrind wrote no leak summary (see $valgrindLog)"

# Splits the log into its records (loss records and errors) and prints, per kind, the records
# whose stack holds one of our source files, then the totals of the rest.
ours="$root/(graphics|printing|shell|ui|controls|forms|app)/"
report=$(awk -v ours="$ours" '
    function flush() {
        if (head == "") return
        kind = "error"
        if (head ~ /definitely lost/) kind = "definite"
        else if (head ~ /indirectly lost/) kind = "indirect"
        else if (head ~ /possibly lost/) kind = "possible"
        else if (head ~ /still reachable/) kind = "reachable"
        mine = body ~ ours
        if (kind == "definite" && mine) { print "OURS " head; printf "%s", body }
        else if (kind == "error") {
            where = "no frame of ours"
            n = split(body, lines, "\n")
            for (i = 1; i <= n; i++) if (lines[i] ~ ours) { where = lines[i]; sub(/^ +(at|by) 0x[0-9A-F]+: /, "", where); break }
            print "ERROR " head " -- innermost frame of ours: " where
        }
        else if (kind != "reachable") {
            match(head, /[0-9,]+ bytes/); bytes = substr(head, RSTART, RLENGTH - 6); gsub(",", "", bytes)
            total[kind] += bytes; count[kind]++
        }
        head = ""; body = ""
    }
    { sub(/^==[0-9]+== ?/, "") }
    /^$/ { flush(); next }
    head == "" && (/ are (definitely|indirectly|possibly) lost|still reachable/ || /^(Invalid|Conditional|Use of|Syscall|Mismatched|Source and)/) {
        head = $0; next
    }
    head != "" && /^ +(at|by) 0x/ { body = body "    " $0 "\n"; next }
    head != "" { body = body "    " $0 "\n" }
    END {
        flush()
        for (k in total) printf "OTHER %s: %d bytes in %d records\n", k, total[k], count[k]
    }' "$valgrindLog")

summary=$(sed -n '/LEAK SUMMARY/,/suppressed:/p; /ERROR SUMMARY/p' "$valgrindLog" | sed 's/^==[0-9]*== */  /')
if grep -q '^OURS ' <<<"$report"; then
    echo "valgrind-run: definite leaks from our code (full log: $valgrindLog):" >&2
    awk '/^OURS /, /^(OTHER|ERROR) / {if ($0 !~ /^(OTHER|ERROR) /) print}' <<<"$report" | sed 's/^OURS /  /' >&2
    printf '%s\n' "$summary" >&2
    exit 1
fi
echo "valgrind-run: no definite leak from our code (full log: $valgrindLog)"
grep '^OTHER ' <<<"$report" | sed 's/^OTHER /  not ours, /' || true
if grep -q '^ERROR ' <<<"$report"; then
    echo "  memory errors (reported, not judged; the full stacks are in the log):"
    sed -n 's/^ERROR /    /p' <<<"$report"
fi
printf '%s\n' "$summary"
