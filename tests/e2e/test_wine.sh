#!/usr/bin/env bash
# Starting a real Windows simulator through the system's wine, clicked through the X server: the 64-bit
# probes (console and GUI, built by mingw-w64) as fly.exe in the test run's Wine prefix, started from
# both launch buttons; the command line, arguments and folder as the Windows program saw them; the GUI
# one outliving the program. A 32-bit fly.exe runs the same way where wine has 32-bit support, and gives
# an error box at the click where it has not; a prefix that wine refuses gives one after every window
# has gone. The program ends with code 0 in every case.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=lib.sh
source "$here/lib.sh"

if [[ -z ${KOVRA_WINE_PREFIX:-} || ! -f ${KOVRA_WINE_PREFIX:-}/system.reg ]]; then
    echo "test_wine: no Wine prefix (ctest's wine.prefix makes it; tools/setup.sh installs wine): skipped"
    exit 77
fi
if [[ ! -f ${KOVRA_WINE_PROBES:-}/probe64-gui.exe ]]; then
    echo "test_wine: no Windows probes in '${KOVRA_WINE_PROBES:-}' (tools/setup.sh installs mingw-w64): skipped"
    exit 77
fi
wine_has_32bit() { ls /usr/lib/*/wine/i386-windows/ntdll.dll >/dev/null 2>&1; }
if [[ ${KOVRA_WINE_NEEDS_WINE32:-} == 1 ]] && ! wine_has_32bit; then
    echo "test_wine: this run is the one with wine32, which this machine does not have (ctest's wine.wine32" \
        "adds it where CI or KOVRA_INSTALL_WINE32=1 is set): skipped"
    exit 77
fi
export WINEPREFIX=$KOVRA_WINE_PREFIX
drive=$WINEPREFIX/drive_c
flySphere="544 476"
declare -A button=([jetpack]="759 638" [kovrajet]="268 630")

end_wine() { wineserver -k 2>/dev/null || true; }
trap end_wine EXIT

# The probe's record, one "key text" line each, from its UTF-16 hex.
decode_record() {
    python3 -c '
import sys
for line in open(sys.argv[1]):
    key, _, value = line.rstrip("\n").partition(" ")
    if key in ("bits",):
        print(key, value)
    else:
        print(key, "".join(chr(int(value[i:i + 4], 16)) for i in range(0, len(value), 4)))
' "$1"
}
record_value() { decode_record "$1" | sed -n "s/^$2 //p"; }

# The process of the Windows program: wine keeps the Unix path of fly.exe in its command line.
simulator_pids() { pids_whose_command_line -i 'drive_c/kovra/fly\.exe'; }

start_and_open_fly() {
    kovra_start
    # shellcheck disable=SC2086
    click_at "$KOVRA_MAIN" $flySphere
    FLY=$(window_wait_viewable Fly) || e2e_die "the Fly sphere did not show the Fly window"
}

program_windows() { xdotool search --all --onlyvisible --pid "$KOVRA_PID" 2>/dev/null | paste -sd ' '; }
windows_gone_or_ended() { [[ -z $(program_windows) ]] || kovra_ended; }

# ---------------------------------------------------------------------------------------------------
both_buttons() {
    e2e_section "both launch buttons start the Windows simulator through wine"
    #  case      | probe | folder on disk | button   | command line as Windows shows it      | folder
    rows=$(
        cat <<'EOF2'
jetpack gui  | gui     | Kovra | jetpack  | "C:\Kovra\fly.exe" -pJETPACK -kc3 | C:\Kovra
kovrajet con | console | KOVRA | kovrajet | "C:\KOVRA\fly.exe" -kc3           | C:\KOVRA
EOF2
    )
    while IFS='|' read -r what probe folder which line cwd; do
        read -r what <<<"$what"
        read -r probe <<<"$probe"
        read -r folder <<<"$folder"
        read -r which <<<"$which"
        read -r line <<<"$line"
        read -r cwd <<<"$cwd"
        rm -rf "$drive/Kovra" "$drive/KOVRA" "$drive/kovra"
        mkdir -p "$drive/$folder"
        cp "$KOVRA_WINE_PROBES/probe64-$probe.exe" "$drive/$folder/fly.exe"
        record="$E2E_TMP/record.${what// /_}"
        export KOVRA_PROBE_RECORD="Z:${record//\//\\}"
        start_and_open_fly
        # shellcheck disable=SC2086
        click_at "$FLY" ${button[$which]}
        # The watch keeps the program for two seconds after the click: its windows must be gone before that.
        e2e_poll "$E2E_WAIT_SECONDS" windows_gone_or_ended || true
        check "$what: every window of the program is gone while it still watches the start" kovra_running
        if kovra_wait_exit 20; then
            check_eq "$what: the program ends with code 0" 0 "$KOVRA_EXIT"
        else
            e2e_fail "$what: the program ends" "still running"
            kovra_stop
        fi
        if e2e_poll 60 test -f "$record"; then
            check_eq "$what: the command line" "$line" "$(record_value "$record" cmdline)"
            check_eq "$what: the working folder" "$cwd" "$(record_value "$record" cwd)"
            check_eq "$what: a 64-bit program" 64 "$(record_value "$record" bits)"
            check "$what: the simulator runs on after the program ended" test -n "$(simulator_pids)"
        else
            e2e_fail "$what: the Windows probe started" "no record at $record; log: $(tail -3 "$KOVRA_LOG")"
        fi
        end_wine
    done <<<"$rows"
    unset KOVRA_PROBE_RECORD
}

# ---------------------------------------------------------------------------------------------------
thirty_two_bit() {
    e2e_section "a 32-bit simulator"
    if wine_has_32bit; then
        # This wine has 32-bit support: the 32-bit probe runs, from the Jetpack button.
        rm -rf "$drive/Kovra" "$drive/KOVRA" "$drive/kovra"
        mkdir -p "$drive/Kovra"
        cp "$KOVRA_WINE_PROBES/probe32-gui.exe" "$drive/Kovra/fly.exe"
        record="$E2E_TMP/record.32"
        export KOVRA_PROBE_RECORD="Z:${record//\//\\}"
        start_and_open_fly
        # shellcheck disable=SC2086
        click_at "$FLY" ${button[jetpack]}
        if kovra_wait_exit 20; then check_eq "32-bit fly.exe: the program ends with code 0" 0 "$KOVRA_EXIT"; else
            e2e_fail "32-bit fly.exe: the program ends" "still running"
            kovra_stop
        fi
        if e2e_poll 60 test -f "$record"; then
            check_eq "32-bit fly.exe: the command line" '"C:\Kovra\fly.exe" -pJETPACK -kc3' "$(record_value "$record" cmdline)"
            check_eq "32-bit fly.exe: the working folder" 'C:\Kovra' "$(record_value "$record" cwd)"
            check_eq "32-bit fly.exe: a 32-bit program" 32 "$(record_value "$record" bits)"
        else
            e2e_fail "32-bit fly.exe: the Windows probe started" "no record at $record; log: $(tail -3 "$KOVRA_LOG")"
        fi
        unset KOVRA_PROBE_RECORD
        end_wine
        e2e_log "this wine has 32-bit support: the case of a 32-bit fly.exe refused by a wine without it could not run here"
    else
        rm -rf "$drive/Kovra" "$drive/KOVRA" "$drive/kovra"
        mkdir -p "$drive/Kovra"
        cp "$KOVRA_WINE_PROBES/probe32-gui.exe" "$drive/Kovra/fly.exe"
        start_and_open_fly
        # shellcheck disable=SC2086
        click_at "$FLY" ${button[jetpack]}
        if e2e_poll "$E2E_WAIT_SECONDS" e2e_quiet error_box; then
            box=$(error_box)
            e2e_pass "32-bit fly.exe: an error box appears at the click"
            check_eq "32-bit fly.exe: the box belongs to the main window" "$KOVRA_MAIN" \
                "$(xprop -id "$box" -notype WM_TRANSIENT_FOR | awk '/window id/ {printf "%d\n", $NF}')"
            screenshot box_wine32 >/dev/null
            key_to "$box" Return || true
            check "32-bit fly.exe: Return closes the box" window_wait_hidden "$box"
        else
            e2e_fail "32-bit fly.exe: an error box appears at the click"
        fi
        if kovra_wait_exit 20; then check_eq "32-bit fly.exe: the program ends with code 0" 0 "$KOVRA_EXIT"; else
            e2e_fail "32-bit fly.exe: the program ends" "still running"
            kovra_stop
        fi
        check_eq "32-bit fly.exe: nothing was started" "" "$(simulator_pids)"
    fi
}

# ---------------------------------------------------------------------------------------------------
refused_prefix() {
    e2e_section "a start that wine cannot make is reported after every window has gone"
    # A prefix of another architecture than WINEARCH asks for: wine refuses it with one line and code 1,
    # whichever way it is installed, after the program has already hidden its windows.
    rm -rf "$drive/Kovra" "$drive/KOVRA" "$drive/kovra"
    mkdir -p "$drive/Kovra"
    cp "$KOVRA_WINE_PROBES/probe64-console.exe" "$drive/Kovra/fly.exe"
    WINEARCH=win32 start_and_open_fly
    # shellcheck disable=SC2086
    click_at "$FLY" ${button[kovrajet]}
    if e2e_poll 20 e2e_quiet error_box; then
        box=$(error_box)
        e2e_pass "refused prefix: an error box appears"
        check_eq "refused prefix: no other window of the program is left" "$box" "$(program_windows)"
        check "refused prefix: the program waits while the box is open" kovra_running
        screenshot box_refused_prefix >/dev/null
        key_to "$box" Return || true
        check "refused prefix: Return closes the box" window_wait_hidden "$box"
    else
        e2e_fail "refused prefix: an error box appears" "log: $(tail -3 "$KOVRA_LOG")"
    fi
    if kovra_wait_exit 20; then check_eq "refused prefix: the program ends with code 0" 0 "$KOVRA_EXIT"; else
        e2e_fail "refused prefix: the program ends" "still running"
        kovra_stop
    fi
    check "refused prefix: wine's line reached the program's standard error" \
        grep -q "WINEARCH set to win32 but" "$KOVRA_LOG"
}

# The run with wine32 (e2e.test_wine.with_wine32) adds the 32-bit case to what the first run showed.
if [[ ${KOVRA_WINE_NEEDS_WINE32:-} == 1 ]]; then
    thirty_two_bit
else
    both_buttons
    thirty_two_bit
    refused_prefix
fi
e2e_finish
