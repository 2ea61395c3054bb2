#!/usr/bin/env bash
# Starting the simulator from the Fly window, clicked through the X server on a freshly started program
# for each case, with a Wine prefix of the test's own: a stand-in fly.exe records how it was started
# (arguments, working folder, process and session, open descriptors) and waits to be released. Both
# launch buttons with their command lines in folders named in other letter cases, a double click that
# starts it once, a fake wine for a Windows program, and the cases where nothing can be started: an error
# box owned by the main window, then the program ends with code 0 all the same.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=lib.sh
source "$here/lib.sh"

flySphere="544 476"
declare -A button=([jetpack]="759 638" [kovrajet]="268 630")  # centres of "Fly Jetpack", "Fly Kovrajet"

# One prefix path for every case, made anew each time: error boxes then differ only by their reason.
export WINEPREFIX="$E2E_TMP/prefix"
caseDir=  # the current case's records
caseBin=  # the PATH the program gets: only what the case puts there
realKovra=$KOVRA

# new_case NAME: an empty prefix with drive_c, a record folder, an empty PATH folder.
new_case() {
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX/drive_c"
    caseDir="$E2E_TMP/case.$1"
    caseBin="$caseDir/bin"
    mkdir -p "$caseDir/runs" "$caseBin"
}

# write_recorder PATH [MZ]: a /bin/sh program that records each start in $caseDir/runs and waits until
# $caseDir/release exists (bounded). With MZ its file starts with those two letters, like a Windows program.
write_recorder() {
    local path=$1 magic=${2:-}
    mkdir -p "$(dirname "$path")"
    {
        if [[ $magic == MZ ]]; then printf 'MZ\n'; else printf '#!/bin/sh\n'; fi
        cat <<EOF
# Stand-in for the simulator of the kovra end-to-end tests.
PATH=/usr/bin:/bin
runs='$caseDir/runs'
release='$caseDir/release'
EOF
        cat <<'EOF'
out="$runs/$$"
ls -l "/proc/$$/fd/" >"$out.fds"
printf '%s\n' "$@" >"$out.args"
pwd -P >"$out.cwd"
ps -o ppid=,pgid=,sid= -p $$ >"$out.ids"
readlink -f "$0" >"$out.self"
echo started >"$out.state"
i=0
while [ ! -e "$release" ] && [ $i -lt 300 ]; do
    sleep 0.1
    i=$((i + 1))
done
echo finished >"$out.state"
EOF
    } >"$path"
    chmod 755 "$path"
}

# The program with PATH set to the case's own folder (it needs no PATH itself; wine would come from it).
start_program() {
    KOVRA=/usr/bin/env kovra_start PATH="$caseBin" "$realKovra"
    KOVRA=$realKovra
    kovraSid=$(ps -o sid= -p "$KOVRA_PID" | tr -d ' ')
    kovraPgid=$(ps -o pgid= -p "$KOVRA_PID" | tr -d ' ')
}

open_fly() {
    # shellcheck disable=SC2086
    click_at "$KOVRA_MAIN" $flySphere
    FLY=$(window_wait_viewable Fly) || e2e_die "the Fly sphere did not show the Fly window"
}

# Both presses reach the program before the first click's handler has returned, so that the second click
# waits in its queue ahead of the request to end.
fast_double_click_at() {  # ID X Y
    pointer_to "$1" "$2" "$3"
    apart_from_last_press
    xdotool click --repeat 2 --delay 1 1
    note_press
}

runs_started() { find "$caseDir/runs" -name '*.state' | wc -l; }
runs_at_least() { (($(runs_started) >= $1)); }
run_ids() { find "$caseDir/runs" -name '*.state' -printf '%f\n' | sed 's/\.state$//' | sort -n; }

# Processes whose command line names the case's recorder (alive, whatever they wrote so far).
recorder_processes() { pids_whose_command_line -F -- "$recorderPath"; }

pid_gone() { ! e2e_pid_running "$1"; }
run_finished() { [[ $(cat "$caseDir/runs/$1.state" 2>/dev/null) == finished ]]; }

# Descriptors above 2 that the recorder's shell did not open itself (its script, its saved copies of 0-2).
foreign_fds() {  # RUN
    local fds="$caseDir/runs/$1.fds" self
    self=$(cat "$caseDir/runs/$1.self")
    awk -v self="$self" '
        $9 ~ /^[0-9]+$/ && $10 == "->" { target[$9] = $11 }
        END {
            for (fd in target) if (fd <= 2) std[target[fd]] = 1
            for (fd in target)
                if (fd > 2 && target[fd] != self && !(target[fd] in std)) print fd " -> " target[fd]
        }' "$fds" | sort | paste -sd ' '
}

transient_for() { xprop -id "$1" -notype WM_TRANSIENT_FOR | awk '/window id/ {printf "%d\n", $NF}'; }

program_gone_with_code_0() {  # WHAT
    if kovra_wait_exit; then
        check_eq "$1: the program ends with code 0" 0 "$KOVRA_EXIT"
        check_eq "$1: no window of the program is left" "" \
            "$(root_window_list _NET_CLIENT_LIST | paste -sd ' ')"
    else
        e2e_fail "$1: the program ends" "still running after ${E2E_WAIT_SECONDS}s"
        kovra_stop
    fi
}

release_runs() {
    touch "$caseDir/release"
    local id
    for id in $(run_ids); do
        e2e_poll "$E2E_WAIT_SECONDS" run_finished "$id" ||
            e2e_fail "run $id of the stand-in finishes when released"
    done
}

# ---------------------------------------------------------------------------------------------------
e2e_section "both launch buttons start the simulator and end the program"
#  case            | folder | file    | button   | arguments, one per line joined by |
rows=$(
    cat <<'EOF'
jetpack            | Kovra  | fly.exe | jetpack  | -pJETPACK|-kc3
kovrajet           | Kovra  | fly.exe | kovrajet | -kc3
jetpack, KOVRA     | KOVRA  | FLY.EXE | jetpack  | -pJETPACK|-kc3
kovrajet, KOVRA    | KOVRA  | FLY.EXE | kovrajet | -kc3
jetpack, kovra     | kovra  | Fly.Exe | jetpack  | -pJETPACK|-kc3
EOF
)
while IFS='|' read -r what folder file which args; do
    read -r what <<<"$what"
    read -r folder <<<"$folder"
    read -r file <<<"$file"
    read -r which <<<"$which"
    args=$(echo "$args" | sed 's/^ *//; s/ *$//' | tr '|' '\n')
    new_case "${what//[ ,]/_}"
    recorderPath="$WINEPREFIX/drive_c/$folder/$file"
    write_recorder "$recorderPath"
    start_program
    open_fly
    # shellcheck disable=SC2086
    click_at "$FLY" ${button[$which]}
    program_gone_with_code_0 "$what"
    if ! e2e_poll "$E2E_WAIT_SECONDS" runs_at_least 1; then
        e2e_fail "$what: the stand-in started" "no record in $caseDir/runs"
        continue
    fi
    check_eq "$what: started once" 1 "$(runs_started)"
    run=$(run_ids | head -n1)
    echo "$run" >>"$E2E_TMP/pids"
    check_eq "$what: the arguments, exactly" "$args" "$(cat "$caseDir/runs/$run.args")"
    check_eq "$what: in the mapped folder" "$(realpath "$WINEPREFIX/drive_c/$folder")" \
        "$(cat "$caseDir/runs/$run.cwd")"
    read -r ppid pgid sid <"$caseDir/runs/$run.ids"
    check_not "$what: not a child of the program (parent $ppid)" test "$ppid" = "$KOVRA_PID"
    check_not "$what: in a session of its own (session $sid)" test "$sid" = "$kovraSid"
    check_not "$what: in a process group of its own" test "$pgid" = "$kovraPgid"
    check_eq "$what: no descriptor of the program but 0, 1 and 2" "" "$(foreign_fds "$run")"
    check "$what: still running after the program ended" e2e_pid_running "$run"
    release_runs
    check "$what: ends when released" e2e_poll "$E2E_WAIT_SECONDS" pid_gone "$run"
done <<<"$rows"

# ---------------------------------------------------------------------------------------------------
e2e_section "a double click on a launch button starts the simulator once"
for which in jetpack kovrajet; do
    new_case "double_$which"
    recorderPath="$WINEPREFIX/drive_c/Kovra/fly.exe"
    write_recorder "$recorderPath"
    start_program
    open_fly
    # shellcheck disable=SC2086
    fast_double_click_at "$FLY" ${button[$which]}
    program_gone_with_code_0 "double click on $which"
    # Every start happened inside the program's click handlers, so all are running by now.
    e2e_poll "$E2E_WAIT_SECONDS" runs_at_least 1 || true
    check_eq "double click on $which: one stand-in process" 1 "$(recorder_processes | wc -l)"
    check_eq "double click on $which: one start recorded" 1 "$(runs_started)"
    for run in $(run_ids); do echo "$run" >>"$E2E_TMP/pids"; done
    release_runs
done

# ---------------------------------------------------------------------------------------------------
e2e_section "a Windows program runs through wine from PATH"
new_case wine
recorderPath="$caseBin/wine"
write_recorder "$recorderPath"
mkdir -p "$WINEPREFIX/drive_c/Kovra"
printf 'MZ\220\0not a real program\n' >"$WINEPREFIX/drive_c/Kovra/fly.exe"
start_program
open_fly
# shellcheck disable=SC2086
click_at "$FLY" ${button[kovrajet]}
program_gone_with_code_0 "fly.exe as a Windows program"
if e2e_poll "$E2E_WAIT_SECONDS" runs_at_least 1; then
    run=$(run_ids | head -n1)
    echo "$run" >>"$E2E_TMP/pids"
    mappedFolder=$(realpath "$WINEPREFIX/drive_c/Kovra")
    check_eq "wine gets the mapped fly.exe and the arguments" \
        "$(printf '%s\n' "$mappedFolder/fly.exe" -kc3)" \
        "$(cat "$caseDir/runs/$run.args")"
    check_eq "wine runs in the mapped folder" "$mappedFolder" "$(cat "$caseDir/runs/$run.cwd")"
    release_runs
else
    e2e_fail "wine from PATH started" "no record in $caseDir/runs"
fi

# ---------------------------------------------------------------------------------------------------
e2e_section "nothing can be started: an error box, then the program ends"
# The boxes' texts cannot be read from outside; each box is kept as a picture, and boxes for different
# reasons must differ (the prefix path is the same in every case).
#  case                          | button   | how the prefix is prepared
rows=$(
    cat <<'EOF'
no folder                        | jetpack  | none
no folder (Fly Kovrajet)         | kovrajet | none
no fly.exe                       | jetpack  | folder
fly.exe not executable           | jetpack  | noexec
a Windows program, no wine       | jetpack  | mz
EOF
)
declare -A boxPicture=()
while IFS='|' read -r what which setup; do
    read -r what <<<"$what"
    read -r which <<<"$which"
    read -r setup <<<"$setup"
    new_case "${what//[^a-zA-Z]/_}"
    recorderPath="$WINEPREFIX/drive_c/Kovra/fly.exe"
    case $setup in
        none) ;;
        folder) mkdir -p "$WINEPREFIX/drive_c/Kovra" ;;
        noexec)
            write_recorder "$recorderPath"
            chmod 644 "$recorderPath"
            ;;
        mz) write_recorder "$recorderPath" MZ ;;  # executable, so only the MZ rule keeps it from running
    esac
    start_program
    open_fly
    # shellcheck disable=SC2086
    click_at "$FLY" ${button[$which]}
    box=
    if e2e_poll "$E2E_WAIT_SECONDS" e2e_quiet error_box; then
        box=$(error_box)
        e2e_pass "$what: an error box titled \"kovra\" appears"
        check_eq "$what: the box belongs to the main window" "$KOVRA_MAIN" "$(transient_for "$box")"
        check "$what: the box is modal" box_is_modal "$box"
        check "$what: the box has no taskbar entry of its own" window_skips_taskbar "$box"
        check "$what: the program waits while the box is open" kovra_running
        shot=$(screenshot "box_${what//[^a-zA-Z]/_}")
        read -r bx by bw bh < <(window_geometry "$box")
        crop "$shot" "${bw}x${bh}+${bx}+${by}" "$caseDir/box.png"
        [[ $setup == none && $which == kovrajet ]] || boxPicture[$what]="$caseDir/box.png"
        key_to "$box" Return || true
        check "$what: Return closes the box" window_wait_hidden "$box"
    else
        e2e_fail "$what: an error box titled \"kovra\" appears" \
            "windows: $(for id in $(xdotool search --pid "$KOVRA_PID" 2>/dev/null); do
                printf '"%s" ' "$(xdotool getwindowname "$id")"; done)"
    fi
    program_gone_with_code_0 "$what"
    check_eq "$what: the stand-in never ran" 0 "$(runs_started)"
done <<<"$rows"

check_all_differ boxPicture

e2e_finish
