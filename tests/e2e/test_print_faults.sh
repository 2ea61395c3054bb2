#!/usr/bin/env bash
# Printing while the private CUPS scheduler (tests/cups/with_cupsd.sh) misbehaves, each case on a fresh
# program: stopped (SIGSTOP) before the first print, stopped while the page is sent, killed (SIGKILL)
# while the page is sent, Quit and the X server killed while the page is sent. For each: the Fly window,
# raised during the stall, shows its own picture (the program kept repainting), the time to the error
# box, and the jobs that reach the queue once the scheduler is back: only the pages that were not
# reported failed, never a blank one. The scheduler is stopped before the click, so a print after the
# first one stalls in handing the page over, its first request of the run's later prints.
# screen: 1280x1024x24
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [[ -z ${KOVRA_CUPS_OUT:-} ]]; then
    exec "$here/../cups/with_cupsd.sh" bash "${BASH_SOURCE[0]}" "$@"
fi
# shellcheck source=lib.sh
source "$here/lib.sh"

flySphere="544 476"
viewJetpack="759 512"
printButton="511 20"
quitSphere="817 485"
queue=kovra_pdf
scheduler=$KOVRA_CUPSD_PID

# ---------------------------------------------------------------------------------------------------
# The scheduler

scheduler_answers() { lpstat -r 2>/dev/null | grep -q "scheduler is running"; }
process_state() { awk '{print $3}' "/proc/$1/stat" 2>/dev/null || echo X; }
# The state is read afresh at every poll: a stop signal takes effect a moment after it is sent.
scheduler_stopped() { [[ $(process_state "$scheduler") == T ]]; }
stop_scheduler() {
    kill -STOP "$scheduler"
    e2e_poll 5 scheduler_stopped || e2e_die "the scheduler did not stop"
}
resume_scheduler() { kill -CONT "$scheduler"; }
kill_scheduler() {
    kill -KILL "$scheduler"
    e2e_poll 5 bash -c "! grep -qs '^State:.*[RSDT]' /proc/$scheduler/status" || e2e_die "the scheduler lives on"
}
restart_scheduler() {
    $KOVRA_CUPSD </dev/null >/dev/null 2>&1 &
    scheduler=$!
    echo "$scheduler" >"$KOVRA_CUPS_DIR/cupsd.pid"  # with_cupsd.sh stops it at the end
    e2e_poll 20 scheduler_answers || e2e_die "the scheduler did not come back"
}

# jobs_after ID: "id size-in-k" of the queue's jobs after job ID, once none of them is pending or printing.
all_ended() { ! lpstat -W not-completed -o "$queue" 2>/dev/null | grep -q .; }
jobs_after() {
    e2e_poll 20 all_ended || true
    lpstat -W all -o "$queue" 2>/dev/null | awk -v after="$1" '{split($1, p, "-"); if (p[2] + 0 > after) print p[2], $3}'
}
last_job_id() { lpstat -W all -o "$queue" 2>/dev/null | awk '{split($1, p, "-"); print p[2]}' | sort -n | tail -n1; }

# ---------------------------------------------------------------------------------------------------
# The program

client_shot() {  # ID OUT: the window's client area as the screen shows it
    local x y w h
    xdotool mousemove 2 2
    read -r x y w h < <(window_geometry "$1")
    crop "$(screenshot "screen_$(basename "$2" .png)")" "${w}x${h}+${x}+${y}" "$2"
}

# start_case: a fresh program with the Fly window (shot as reference) under the Jetpack diagram.
start_case() {
    kovra_start
    # shellcheck disable=SC2086
    click_at "$KOVRA_MAIN" $flySphere
    FLY=$(window_wait_viewable Fly) || e2e_die "the Fly sphere did not show the Fly window"
    sleep 0.3
    client_shot "$FLY" "$E2E_TMP/fly.png"
    # shellcheck disable=SC2086
    click_at "$FLY" $viewJetpack
    DIAGRAM=$(window_wait_viewable "The Jetpack Helmet:") || e2e_die "the Jetpack window did not show"
}

completed_count() { { lpstat -W completed -o "$queue" 2>/dev/null || true; } | wc -l; }
completed_more_than() { (($(completed_count) > $1)); }
print_once() {  # a print that succeeds, so that the printer is chosen; FIRST is its job
    local before
    before=$(completed_count)
    # shellcheck disable=SC2086
    click_at "$DIAGRAM" $printButton
    e2e_poll 20 completed_more_than "$before" || e2e_fail "the first print completes"
    FIRST=$(last_job_id)
}

# stalled_print WHAT: Print while the scheduler is stopped; raises the Fly window during the stall and
# compares it with its reference shot; sets CLICKED_MS.
stalled_print() {
    local what=$1
    # shellcheck disable=SC2086
    click_at "$DIAGRAM" $printButton
    CLICKED_MS=$(e2e_now_ms)
    sleep 1.5
    xdotool windowraise "$FLY"
    sleep 1
    client_shot "$FLY" "$E2E_TMP/fly_raised.png"
    # A window not repainted shows the diagram's pixels: hundreds of thousands differ. The text
    # caret of the Fly window's text box blinks, and shows only while the window is active.
    local differing
    differing=$(pixels_differing "$E2E_TMP/fly.png" "$E2E_TMP/fly_raised.png")
    check "$what: the Fly window raised during the stall shows its own picture ($differing pixels differ)" \
        test "$differing" -ge 0 -a "$differing" -le 40
    check_eq "$what: no box yet" "" "$(error_box || true)"
}

# box_after WHAT LIMIT: the error box appears within LIMIT seconds of the click; OK closes it.
box_after() {
    local what=$1 limit=$2 box
    if ! box=$(e2e_poll "$limit" e2e_quiet error_box && error_box); then
        e2e_fail "$what: an error box within ${limit}s of the click"
        return
    fi
    local took=$(($(e2e_now_ms) - CLICKED_MS))
    e2e_pass "$what: an error box after ${took} ms"
    key_to "$box" Return || true
    check "$what: OK closes the box" window_wait_hidden "$box"
    check "$what: the program goes on" kovra_running
}

# ---------------------------------------------------------------------------------------------------
e2e_section "scheduler stopped before the first print"
start_case
FIRST=$(last_job_id)
stop_scheduler
stalled_print "stopped before"
box_after "stopped before" 20
resume_scheduler
check_eq "stopped before: no job reaches the queue" "" "$(jobs_after "${FIRST:-0}")"
kovra_stop

e2e_section "scheduler stopped while the page is sent"
start_case
print_once
stop_scheduler
stalled_print "stopped while sent"
box_after "stopped while sent" 20
resume_scheduler
check_eq "stopped while sent: the failed page never reaches the queue" "" "$(jobs_after "$FIRST")"
kovra_stop

e2e_section "scheduler killed while the page is sent"
start_case
print_once
stop_scheduler
# shellcheck disable=SC2086
click_at "$DIAGRAM" $printButton
sleep 1.5
CLICKED_MS=$(e2e_now_ms)
kill_scheduler
# A reset is reported at once, not at the end of the ten-second bound: two loaded processors take
# about 0.2 s, a thirtieth of this limit.
box_after "killed while sent" 5
restart_scheduler
check_eq "killed while sent: the failed page never reaches the queue" "" "$(jobs_after "$FIRST")"
kovra_stop

e2e_section "Quit while the page is sent"
start_case
print_once
stop_scheduler
stalled_print "Quit"
xdotool windowraise "$KOVRA_MAIN"
sleep 0.5
# shellcheck disable=SC2086
click_at "$KOVRA_MAIN" $quitSphere
# The print under way is cut short: the program ends as Quit asks, and the page that had not gone
# whole makes no job.
if kovra_wait_exit 20; then
    e2e_pass "Quit: the program ends $(($(e2e_now_ms) - CLICKED_MS)) ms after the click on Print"
    check_eq "Quit: exit code 0" 0 "$KOVRA_EXIT"
else
    e2e_fail "Quit: the program ends once the print is over"
fi
# shellcheck disable=SC2034  # lib.sh reads it
KOVRA_PID=
resume_scheduler
check_eq "Quit: the page that failed never reaches the queue" "" "$(jobs_after "$FIRST")"

e2e_section "X server killed while the page is sent"
start_case
print_once
stop_scheduler
stalled_print "X server killed"
# This display's Xvfb: the process whose output goes to the runner's Xvfb log.
xvfb=
for proc in /proc/[0-9]*; do
    [[ $(readlink "$proc/fd/1" 2>/dev/null) == "$E2E_TMP/xvfb.log" ]] && xvfb=${proc#/proc/}
done
require "this display's Xvfb is found" test -n "$xvfb"
kill -KILL "$xvfb"
if kovra_wait_exit 10; then
    e2e_pass "X server killed: the program ends (exit code $KOVRA_EXIT)"
else
    e2e_fail "X server killed: the program ends"
fi
# shellcheck disable=SC2034  # lib.sh reads it
KOVRA_PID=
resume_scheduler
check_eq "X server killed: neither the page under way nor a blank one reaches the queue" "" \
    "$(jobs_after "$FIRST")"

e2e_finish
