#!/usr/bin/env bash
# Printing the cockpit diagram windows for real to a private CUPS scheduler (tests/cups/with_cupsd.sh,
# queue "kovra_pdf" writing PDF to a file): each click on "Print" makes one completed job with an empty
# name and one page; the page's image equals a screenshot of the window's client area pixel for pixel,
# with the button released, at 96 pixels per inch from the printable area's top-left, cut at its edges;
# each window prints only itself, also when it lies partly off the screen. Then the failures, each on a
# fresh program: no printer (and one installed later is not seen), no scheduler, a queue that rejects
# jobs, the scheduler stopped after a first print: an error box, OK closes it, the program goes on and
# "Print" can be clicked again.
# screen: 1280x1024x24
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [[ -z ${KOVRA_CUPS_OUT:-} ]]; then
    exec "$here/../cups/with_cupsd.sh" bash "${BASH_SOURCE[0]}" "$@"
fi
# shellcheck source=lib.sh
source "$here/lib.sh"
for tool in ipptool:cups-ipp-utils lpadmin:cups-client cupsreject:cups-client pdfinfo:poppler-utils \
    pdfimages:poppler-utils pdftoppm:poppler-utils; do
    command -v "${tool%%:*}" >/dev/null || e2e_die "'${tool%%:*}' is missing (package ${tool#*:})"
done
perl -MCompress::Zlib -e 1 2>/dev/null || e2e_die "perl's Compress::Zlib is missing (package perl)"

flySphere="544 476"
viewJetpack="759 512"   # "View Jetpack Helmet" in the Fly window
viewKovrajet="268 512"  # "View Kovrajet Cockpit"
printButton="511 20"    # "Print" in either diagram window
declare -A viewButton=([jetpack]=$viewJetpack [kovrajet]=$viewKovrajet)
declare -A diagramTitle=([jetpack]="The Jetpack Helmet:" [kovrajet]="The Kovrajet Cockpit:")
queue=kovra_pdf
output="$KOVRA_CUPS_OUT/$queue.pdf"

# The queue's page as the printer description gives it: Letter, printable area 18 36 594 756 pt,
# 600 dots per inch by default.
pageSize="612 x 792"
printableLeft=18
printableTop=756
printableRight=594
printableBottom=36
dpi=600

# ---------------------------------------------------------------------------------------------------
# The scheduler

socket_uri() { printf 'ipp://%s/printers/%s' "$(sed 's,/,%2F,g' <<<"$CUPS_SERVER")" "$queue"; }

# completed_jobs: "id,name,impressions" of each completed job of the queue, one a line.
completed_jobs() {
    local test="$E2E_TMP/jobs.test"
    cat >"$test" <<'EOF'
{
  NAME "completed jobs"
  OPERATION Get-Jobs
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR keyword which-jobs completed
  ATTR keyword requested-attributes job-id,job-name,job-impressions-completed
  STATUS successful-ok
  DISPLAY job-id
  DISPLAY job-name
  DISPLAY job-impressions-completed
}
EOF
    ipptool -c "$(socket_uri)" "$test" 2>/dev/null | tail -n +2
}

completed_count() { { lpstat -W completed -o "$queue" 2>/dev/null || true; } | wc -l; }
completed_at_least() { (($(completed_count) >= $1)); }

make_queue() {
    lpadmin -p "$queue" -E -v "file://$output" -P "$KOVRA_CUPS_PPD" && lpadmin -d "$queue"
}

# ---------------------------------------------------------------------------------------------------
# The program

open_fly() {
    # shellcheck disable=SC2086
    click_at "$KOVRA_MAIN" $flySphere
    FLY=$(window_wait_viewable Fly) || e2e_die "the Fly sphere did not show the Fly window"
}

show_diagram() {  # jetpack|kovrajet: prints the window's id
    # shellcheck disable=SC2086
    click_at "$FLY" ${viewButton[$1]}
    window_wait_viewable "${diagramTitle[$1]}" || e2e_die "\"${diagramTitle[$1]}\" did not show"
}

click_print() {  # ID
    # shellcheck disable=SC2086
    click_at "$1" $printButton
}

# client_shot ID OUT: the window's client area as the screen shows it, the pointer out of the way.
client_shot() {
    local x y w h
    xdotool mousemove 2 2
    read -r x y w h < <(window_geometry "$1")
    require "the window lies wholly on the screen" \
        test $((x + w)) -le 1280 -a $((y + h)) -le 1024 -a "$x" -ge 0 -a "$y" -ge 0
    crop "$(screenshot "screen_$(basename "$2" .png)")" "${w}x${h}+${x}+${y}" "$2"
}

client_at() {
    local x
    read -r x _ _ _ < <(window_geometry "$1")
    [[ $x == "$2" ]]
}

# ---------------------------------------------------------------------------------------------------
# The page

# What the page's content streams (decompressed) draw: "image WIDTH HEIGHT LEFT BOTTOM" in pt for each
# "w 0 0 h x y cm /Name Do" whose XObject is an image, "clip X Y WIDTH HEIGHT" for each "re W n".
pdf_placements() {
    perl -MCompress::Zlib -0777 -ne '
        my (%isImage, %objOf, @streams);
        while (/(\d+) 0 obj\s*<<(.*?)>>\s*stream\r?\n(.*?)endstream/sg) {
            my ($num, $dict, $data) = ($1, $2, $3);
            if ($dict =~ m{/Subtype\s*/Image}) { $isImage{$num} = 1; next; }
            $data = uncompress($data) if $dict =~ m{/FlateDecode};
            push @streams, $data;
        }
        $objOf{$1} = $2 while /\/(\w+)\s+(\d+) 0 R/g;
        for my $data (@streams) {
            while ($data =~ /([-\d.]+) 0 0 ([-\d.]+) ([-\d.]+) ([-\d.]+) cm\s*\/(\w+) Do/g) {
                print "image $1 $2 $3 $4\n" if $isImage{$objOf{$5} // ""};
            }
            print "clip $1 $2 $3 $4\n" while $data =~ /([-\d.]+) ([-\d.]+) ([-\d.]+) ([-\d.]+) re\s+W\s+n/g;
        }' "$1"
}

# pt EXPRESSION: its value to a hundredth.
pt() { awk "BEGIN {printf \"%.2f\\n\", $1}"; }

# check_page WHAT PDF SHOT: the job's page against the window's screenshot.
check_page() {
    local what=$1 pdf=$2 shot=$3 dir
    dir=$(dirname "$pdf")/$(basename "$pdf" .pdf)
    mkdir -p "$dir"
    check_eq "$what: one page" 1 "$(pdfinfo "$pdf" | awk '/^Pages:/ {print $2}')"
    check_eq "$what: the printer's default paper, Letter" "$pageSize" \
        "$(pdfinfo "$pdf" | sed -n 's/^Page size: *\([0-9.]* x [0-9.]*\) pts.*/\1/p')"
    local list
    list=$(pdfimages -list "$pdf" | tail -n +3)
    check_eq "$what: one image on the page" 1 "$(wc -l <<<"$list")"
    check_eq "$what: the image is 1024 x 753 at 96 x 96 pixels per inch, lossless" \
        "1024 753 rgb image 96 96" \
        "$(awk '{print $4, $5, $6, $9, $13, $14}' <<<"$list" | head -n1)"
    pdfimages -png "$pdf" "$dir/image"
    local image="$dir/image-000.png"
    if [[ -s $image ]]; then
        check_eq "$what: the page's pixels equal the window on the screen" 0 \
            "$(pixels_differing "$image" "$shot")"
    else
        e2e_fail "$what: the image can be taken out of the page" "pdfimages wrote nothing"
    fi
    # 1024 px at 96 per inch: 10 2/3 in = 768 pt; 753 px: 753 x 600 / 96 = 4706.25 -> 4706 dots = 564.72 pt.
    local width height left bottom
    read -r width height left bottom < <(pdf_placements "$pdf" | sed -n 's/^image //p' | head -n1) || true
    local dots=$(((753 * dpi * 2 + 96) / (96 * 2)))
    check_eq "$what: printed 10 2/3 in wide" "$(pt 768)" "$(pt "${width:-0}")"
    check_eq "$what: printed $dots dots of $dpi per inch high" "$(pt "$dots * 72 / $dpi")" \
        "$(pt "${height:-0}")"
    check_eq "$what: at the printable area's left edge" "$(pt $printableLeft)" "$(pt "${left:-0}")"
    check_eq "$what: at the printable area's top edge" "$(pt $printableTop)" \
        "$(pt "${bottom:-0} + ${height:-0}")"
    local cx cy cw ch
    read -r cx cy cw ch < <(pdf_placements "$pdf" | sed -n 's/^clip //p' | head -n1) || true
    local clip
    clip="$(pt $printableLeft) $(pt $printableBottom) $(pt $((printableRight - printableLeft)))"
    clip+=" $(pt $((printableTop - printableBottom)))"
    check_eq "$what: cut at the printable area" "$clip" \
        "$(pt "${cx:-0}") $(pt "${cy:-0}") $(pt "${cw:-0}") $(pt "${ch:-0}")"
    # Rendered at 96 per inch, the page shows nothing right of the printable area (column 792 on).
    pdftoppm -r 96 -png -singlefile "$pdf" "$dir/page"
    check_eq "$what: nothing printed right of the printable area" 1 \
        "$(convert "$dir/page.png" -crop 20x1056+794+0 +repage \
            -format '%[fx:minima.r*minima.g*minima.b]' info:)"
}

# ---------------------------------------------------------------------------------------------------
e2e_section "both diagram windows printed one after the other"
kovra_start
open_fly
declare -A windowOf=() pageOf=() shotOf=()
jobs=0
for which in jetpack kovrajet; do
    if [[ $which == kovrajet ]]; then
        # The Jetpack window covers the Fly window: move it right so that the Kovrajet button shows.
        xdotool windowmove "${windowOf[jetpack]}" 728 145
        e2e_poll "$E2E_WAIT_SECONDS" client_at "${windowOf[jetpack]}" 728 ||
            e2e_die "the Jetpack window did not move"
    fi
    id=$(show_diagram "$which")
    windowOf[$which]=$id
    shotOf[$which]="$E2E_TMP/shot_$which.png"
    client_shot "$id" "${shotOf[$which]}"
    click_print "$id"
    jobs=$((jobs + 1))
    if e2e_poll 20 completed_at_least "$jobs"; then
        e2e_pass "$which: Print makes a completed job"
    else
        e2e_fail "$which: Print makes a completed job" "$(lpstat -W all -o "$queue" 2>&1 | paste -sd ' ')"
        continue
    fi
    check_eq "$which: one job per click" "$jobs" "$(completed_count)"
    check_eq "$which: the job has an empty name and one page" ",1" \
        "$(completed_jobs | tail -n1 | cut -d, -f2-)"
    check_eq "$which: no error box" "" "$(error_box || true)"
    pageOf[$which]="$E2E_TMP/page_$which.pdf"
    cp "$output" "${pageOf[$which]}"
    check_page "$which" "${pageOf[$which]}" "${shotOf[$which]}"
    # The window as it is after the print, button released, is what was printed.
    client_shot "$id" "$E2E_TMP/after_$which.png"
    check_eq "$which: the window looks the same after printing" 0 \
        "$(pixels_differing "${shotOf[$which]}" "$E2E_TMP/after_$which.png")"
done
check_not "the two pages differ (each window prints only itself)" test \
    "$(pixels_differing "$E2E_TMP/page_jetpack/image-000.png" "$E2E_TMP/page_kovrajet/image-000.png")" = 0

e2e_section "a window partly off the screen prints complete"
# The Jetpack window still reaches beyond the right edge of the screen.
read -r x _ w _ < <(window_geometry "${windowOf[jetpack]}")
require "the Jetpack window reaches beyond the screen" test $((x + w)) -gt 1280
click_print "${windowOf[jetpack]}"
jobs=$((jobs + 1))
if e2e_poll 20 completed_at_least "$jobs"; then
    cp "$output" "$E2E_TMP/page_offscreen.pdf"
    mkdir -p "$E2E_TMP/page_offscreen"
    pdfimages -png "$E2E_TMP/page_offscreen.pdf" "$E2E_TMP/page_offscreen/image"
    check_eq "the page equals the first print of the window" 0 \
        "$(pixels_differing "$E2E_TMP/page_offscreen/image-000.png" "$E2E_TMP/page_jetpack/image-000.png")"
else
    e2e_fail "Print of a window partly off the screen makes a completed job"
fi
kovra_stop

# ---------------------------------------------------------------------------------------------------
# fail_case WHAT SECOND [ENV=VALUE...]: a fresh program (with the environment given); after $BEFORE_FIRST
# DIAGRAM-ID if set, Print in the Jetpack window shows an error box; OK closes it; the program goes on.
# Then $REPAIR runs if set, and Print is clicked again: SECOND "box" wants the box again and nothing
# printed, "prints" a page equal to the window.
declare -A boxOf=()
fail_case() {
    local what=$1 second=$2
    shift 2
    if (($# > 0)); then
        local realKovra=$KOVRA
        KOVRA=/usr/bin/env kovra_start "$@" "$realKovra"
        KOVRA=$realKovra
    else
        kovra_start
    fi
    open_fly
    local diagram box
    diagram=$(show_diagram jetpack)
    client_shot "$diagram" "$E2E_TMP/fail_shot.png"
    [[ -z ${BEFORE_FIRST:-} ]] || "$BEFORE_FIRST" "$diagram"
    local before
    before=$(completed_count)
    click_print "$diagram"
    if ! box=$(wait_error_box); then
        e2e_fail "$what: Print shows an error box titled \"kovra\""
        kovra_stop
        return
    fi
    e2e_pass "$what: Print shows an error box titled \"kovra\""
    check "$what: the box is modal" box_is_modal "$box"
    local bx by bw bh
    read -r bx by bw bh < <(window_geometry "$box")
    boxOf[$what]="$E2E_TMP/box_${what//[^a-zA-Z]/_}.png"
    crop "$(screenshot "box_${what//[^a-zA-Z]/_}_screen")" "${bw}x${bh}+${bx}+${by}" "${boxOf[$what]}"
    key_to "$box" Return || true
    check "$what: OK closes the box" window_wait_hidden "$box"
    check "$what: the program goes on" kovra_running
    check "$what: the window stays shown" window_viewable "$diagram"
    check_eq "$what: nothing was printed" "$before" "$(completed_count)"
    [[ -z ${REPAIR:-} ]] || "$REPAIR"
    click_print "$diagram"
    if [[ $second == box ]]; then
        if box=$(wait_error_box); then
            e2e_pass "$what: Print again shows the box again"
            key_to "$box" Return || true
            check "$what: OK closes it again" window_wait_hidden "$box"
        else
            e2e_fail "$what: Print again shows the box again"
        fi
        check_eq "$what: still nothing printed" "$before" "$(completed_count)"
    elif e2e_poll 20 completed_at_least $((before + 1)); then
        e2e_pass "$what: Print again prints"
        cp "$output" "$E2E_TMP/page_again.pdf"
        mkdir -p "$E2E_TMP/page_again"
        pdfimages -png "$E2E_TMP/page_again.pdf" "$E2E_TMP/page_again/image"
        check_eq "$what: the page equals the window" 0 \
            "$(pixels_differing "$E2E_TMP/page_again/image-000.png" "$E2E_TMP/fail_shot.png")"
    else
        e2e_fail "$what: Print again prints" "$(error_box >/dev/null && echo "an error box shows")"
    fi
    check "$what: the program still runs" kovra_running
    kovra_stop
}

wait_error_box() { e2e_poll "$E2E_WAIT_SECONDS" e2e_quiet error_box && error_box; }

e2e_section "no printer installed"
# The printer installed after the first request read the list is not seen in that run.
lpadmin -x "$queue"
REPAIR=make_queue fail_case "no printer, one installed later" box

e2e_section "no scheduler"
REPAIR='' fail_case "no scheduler" box CUPS_SERVER="$E2E_TMP/no-such-folder/cups.sock"

e2e_section "the queue rejects jobs, then accepts them again"
cupsreject "$queue"
accept_jobs() { cupsaccept "$queue"; }
REPAIR=accept_jobs fail_case "queue rejecting jobs" prints

e2e_section "the scheduler stops after a first print"
# The printer is chosen by then; the next job cannot reach the service.
scheduler_pid() { pids_whose_command_line -F -- "cupsd -f -c $KOVRA_CUPS_DIR/etc/cupsd.conf"; }
scheduler_stopped() { ! lpstat -r 2>/dev/null | grep -q "scheduler is running"; }
stop_scheduler() {
    local pid
    pid=$(scheduler_pid)
    require "the private scheduler's process is found" test -n "$pid"
    kill -TERM "$pid"
    e2e_poll "$E2E_WAIT_SECONDS" scheduler_stopped || e2e_die "the scheduler did not stop"
}
print_first() {  # the first print of the case's program, before its failure
    local before
    before=$(completed_count)
    click_print "$1"
    e2e_poll 20 completed_at_least $((before + 1)) || e2e_fail "the first print before the scheduler stops"
    stop_scheduler
}
BEFORE_FIRST=print_first REPAIR='' fail_case "scheduler stopped" box
unset 'boxOf[scheduler stopped]'  # the same cause as "no scheduler": its box may well read the same

e2e_section "the boxes differ by their cause"
check_all_differ boxOf

e2e_finish
