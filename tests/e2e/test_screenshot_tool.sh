#!/usr/bin/env bash
# tools/screenshot.sh, the run command's fallback without a display: it brings up a display of its own,
# saves what the player sees, prints the PNG's path and leaves nothing running, also when it fails.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=lib.sh
source "$here/lib.sh"
tool="$here/../../tools/screenshot.sh"

# run_tool NAME ARGS...: runs the tool without a display in a session of its own; sets toolExit, toolOut,
# toolErr and toolSession (the session's id, to look for what it left behind).
run_tool() {
    local name=$1
    shift
    toolExit=0
    env -u DISPLAY setsid bash -c 'echo $$ >"$0"; exec "$@"' "$E2E_TMP/$name.sid" "$tool" "$@" \
        >"$E2E_TMP/$name.out" 2>"$E2E_TMP/$name.err" || toolExit=$?
    toolOut=$(cat "$E2E_TMP/$name.out")
    toolErr=$(cat "$E2E_TMP/$name.err")
    toolSession=$(cat "$E2E_TMP/$name.sid")
}

# left_running SESSION: the processes of a session that still run (exited ones waiting to be reaped by
# init do not count), once the ones that were ending have ended.
left_running() {
    e2e_poll 3 session_empty "$1" || true
    session_processes "$1"
}
session_processes() {
    ps -e -o sid=,pid=,stat=,comm= | awk -v sid="$1" '$1 == sid && $3 !~ /^Z/ {print $2 "(" $4 ")"}' |
        paste -sd ' '
}
session_empty() { [[ -z $(session_processes "$1") ]]; }

#  screen        main window's client area
while read -r screen mainAt; do
    e2e_section "screenshot at $screen"
    out="$E2E_TMP/out $screen/shot.png"  # a folder that does not exist yet, with a blank in its name
    E2E_SCREEN=$screen run_tool "shot-$screen" "$KOVRA" "$out"
    check_eq "the tool succeeds" 0 "$toolExit"
    check_eq "it prints the path of the PNG" "$out" "$toolOut"
    check_eq "it leaves nothing running" "" "$(left_running "$toolSession")"
    if [[ -f $out ]]; then
        check_eq "the PNG is the whole screen" "PNG ${screen%x*}" "$(identify -format '%m %wx%h' "$out")"
        crop "$out" "1024x753+${mainAt/,/+}" "$E2E_TMP/seen.png"
        crop "$here/../../assets/main_menu.jpg" "1024x753+0+0" "$E2E_TMP/menu.png"
        differing=$(pixels_differing "$E2E_TMP/seen.png" "$E2E_TMP/menu.png" 4)
        check "it shows the painted main menu at $mainAt (pixels off: $differing)" test "$differing" -lt 2000
    else
        e2e_fail "the PNG exists" "no file $out; stderr: $toolErr"
    fi
done <<'EOF'
1024x768x24 0,7
1280x1024x24 128,135
EOF

e2e_section "failures"
run_tool missing "$E2E_TMP/no-such-kovra" "$E2E_TMP/missing.png"
check_not "a missing program fails the tool" test "$toolExit" -eq 0
check "it says which program is missing" grep -q 'no-such-kovra' "$E2E_TMP/missing.err"
check_not "it writes no PNG" test -e "$E2E_TMP/missing.png"

E2E_WAIT_SECONDS=3 run_tool windowless /bin/true "$E2E_TMP/windowless.png"
check_not "a program that shows no window fails the tool" test "$toolExit" -eq 0
check "it says the window did not appear" grep -q 'did not appear' "$E2E_TMP/windowless.err"
check_eq "it leaves nothing running after the failure" "" "$(left_running "$toolSession")"
check_not "it writes no PNG" test -e "$E2E_TMP/windowless.png"

e2e_finish
