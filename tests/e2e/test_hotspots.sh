#!/usr/bin/env bash
# The main menu's hot spots, clicked through the X server on a freshly started program for each case:
# every sphere opens its window (centre, corners, left and top edges in; right and bottom edges out), a
# click fires on a release inside the pressed hot spot only, the right and middle buttons and the keys do
# nothing, and clicks on the picture outside the hot spots do nothing.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=lib.sh
source "$here/lib.sh"

# The hot spots in main window client coordinates: x0 y0 x1 y1 (last pixels included), window shown.
declare -A spotRect=([Intro]="408 192 512 296" [Controls]="616 216 784 360" [Fly]="448 392 640 560"
    [Quit]="760 432 872 536")
declare -A spotWindow=([Intro]=Scenario [Controls]=Controls [Fly]=Fly)
showingSpots=(Intro Controls Fly)

# The hot spot whose rectangle is nearest to a point (a faulty rectangle most likely errs there).
nearest_spot() {  # X Y
    local best="" bestDistance=999999 spot x0 y0 x1 y1 dx dy
    for spot in "${!spotRect[@]}"; do
        read -r x0 y0 x1 y1 <<<"${spotRect[$spot]}"
        dx=$((x0 - $1 > 0 ? x0 - $1 : ($1 - x1 > 0 ? $1 - x1 : 0)))
        dy=$((y0 - $2 > 0 ? y0 - $2 : ($2 - y1 > 0 ? $2 - y1 : 0)))
        if ((dx * dx + dy * dy < bestDistance)); then
            bestDistance=$((dx * dx + dy * dy))
            best=$spot
        fi
    done
    echo "$best"
}

secondary_windows_viewable() {  # prints the titles of the shown secondary windows, sorted
    local spot id
    for spot in "${showingSpots[@]}"; do
        for id in $(window_find "${spotWindow[$spot]}"); do
            window_viewable "$id" && echo "${spotWindow[$spot]}"
        done
    done | sort | paste -sd ' '
}

sphere_centre() {  # SPOT
    local x0 y0 x1 y1
    read -r x0 y0 x1 y1 <<<"${spotRect[$1]}"
    echo "$(((x0 + x1) / 2)) $(((y0 + y1) / 2))"
}

# perform ACTION ARGS: the player's input on the main window.
perform() {
    local action=$1
    shift
    case $action in
        click) click_at "$KOVRA_MAIN" "$@" ;;
        right) right_click_at "$KOVRA_MAIN" "$@" ;;
        middle) middle_click_at "$KOVRA_MAIN" "$@" ;;
        double) double_click_at "$KOVRA_MAIN" "$@" ;;
        drag) drag_at "$KOVRA_MAIN" "$@" ;;
        key) key_to "$KOVRA_MAIN" "$@" ;;
        *) e2e_die "unknown action $action" ;;
    esac
}

# An input that must do nothing is followed by a click on a hot spot that none of the case's points is
# near; once its window shows, the program has handled the input before it, and nothing else may show.
barrier_spot() {  # POINTS...
    local -A involved=()
    while (($# >= 2)); do
        involved[$(nearest_spot "$1" "$2")]=1
        shift 2
    done
    local spot
    for spot in "${showingSpots[@]}"; do
        [[ -n ${involved[$spot]:-} ]] || {
            echo "$spot"
            return
        }
    done
}

run_case() {  # DESCRIPTION EXPECT ACTION ARGS...
    local what=$1 expect=$2 action=$3
    shift 3
    kovra_start
    perform "$action" "$@"
    case $expect in
        quit)
            if kovra_wait_exit; then
                check_eq "$what: the program ends with code 0" 0 "$KOVRA_EXIT"
            else
                e2e_fail "$what: the program ends" "still running after ${E2E_WAIT_SECONDS}s"
            fi
            ;;
        none)
            local points=("$@") barrier
            [[ $action == key ]] && points=(0 0)
            barrier=$(barrier_spot "${points[@]}")
            # shellcheck disable=SC2046
            click_at "$KOVRA_MAIN" $(sphere_centre "$barrier")
            if window_wait_viewable "${spotWindow[$barrier]}" >/dev/null && kovra_running; then
                check_eq "$what: nothing happens" "${spotWindow[$barrier]}" "$(secondary_windows_viewable)"
            elif kovra_running; then
                e2e_fail "$what: nothing happens" \
                    "the check click on $barrier showed nothing; shown: '$(secondary_windows_viewable)'"
            else
                kovra_wait_exit 1 || true
                e2e_fail "$what: nothing happens" "the program ended with code $KOVRA_EXIT"
            fi
            ;;
        *)
            if window_wait_viewable "$expect" >/dev/null; then
                check_eq "$what: shows $expect and nothing else" "$expect" "$(secondary_windows_viewable)"
            else
                e2e_fail "$what: shows $expect" "shown: '$(secondary_windows_viewable)'"
            fi
            ;;
    esac
    kovra_stop
}

#  description                              | expect   | action and points (main window client coordinates)
cases=$(
    cat <<'EOF'
Intro sphere centre                         | Scenario | click 463 243
Intro hot spot corner outside the sphere    | Scenario | click 410 194
Intro left and top edges                    | Scenario | click 408 192
Intro last pixel                            | Scenario | click 512 296
Intro double click                          | Scenario | double 463 243
Controls sphere centre                      | Controls | click 715 291
Controls left and top edges                 | Controls | click 616 216
Controls last pixel                         | Controls | click 784 360
Fly sphere centre                           | Fly      | click 551 475
Fly left and top edges                      | Fly      | click 448 392
Fly last pixel                              | Fly      | click 640 560
Quit sphere centre                          | quit     | click 817 485
Quit left and top edges                     | quit     | click 760 432
Quit last pixel                             | quit     | click 872 536
Quit double click                           | quit     | double 817 485
Intro right and bottom edges are out        | none     | click 513 297
Intro just left of and above the hot spot   | none     | click 407 191
Intro just right of the hot spot            | none     | click 513 243
Intro just below the hot spot               | none     | click 463 297
Controls right and bottom edges are out     | none     | click 785 361
Fly right and bottom edges are out          | none     | click 641 561
Quit right and bottom edges are out         | none     | click 873 537
Quit just left of and above the hot spot    | none     | click 759 431
the KOVRA title                             | none     | click 500 80
the red ball                                | none     | click 169 320
the bottom lettering                        | none     | click 500 670
the ground at the bottom left               | none     | click 20 740
right click on Intro                        | none     | right 463 243
middle click on Controls                    | none     | middle 715 291
right click on Fly                          | none     | right 551 475
right click on Quit                         | none     | right 817 485
middle click on Quit                        | none     | middle 817 485
press on Intro, release outside             | none     | drag 463 243 300 100
press on Quit, release outside              | none     | drag 817 485 700 620
press on Intro, release on Controls         | none     | drag 463 243 715 291
press outside, release on Intro             | none     | drag 300 100 463 243
press on Intro, out and back, release on it | Scenario | drag 463 243 300 100 470 250
keys Return, space, Escape, Tab, F1         | none     | key Return space Escape Tab F1
EOF
)

while IFS='|' read -r what expect input; do
    what=$(echo "$what" | sed 's/ *$//')
    expect=$(echo "$expect" | tr -d ' ')
    # shellcheck disable=SC2086
    run_case "$what" "$expect" $input
done <<<"$cases"

e2e_finish
