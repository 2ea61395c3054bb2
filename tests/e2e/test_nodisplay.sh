#!/usr/bin/env bash
# Without a display the program says on one line of stderr which display it tried and exits with code 1,
# without Qt's abort and so without a core file; with a display it runs (the control case).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=lib.sh
source "$here/lib.sh"

free_display() {  # a display number no X server listens on
    local n
    for ((n = 500; n < 600; n++)); do
        [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] || {
            echo ":$n"
            return 0
        }
    done
    e2e_die "no free display number"
}
nowhere=$(free_display)
runs="$E2E_TMP/nodisplay"
mkdir -p "$runs"

#   case              | environment                                      | the line names
while IFS='|' read -r what env_args named <&3; do
    what=$(xargs <<<"$what") named=$(xargs -0 <<<"${named# }" | sed 's/[[:space:]]*$//')
    e2e_section "$what"
    dir="$runs/$what"
    mkdir -p "$dir"
    status=0
    # shellcheck disable=SC2086
    (cd "$dir" && ulimit -c unlimited && exec env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
        ${env_args//@NOWHERE@/$nowhere} timeout 20 "$KOVRA") >"$dir/out" 2>"$dir/err" || status=$?
    named=${named//@NOWHERE@/$nowhere}
    check_eq "$what: exit code 1" 1 "$status"
    check_eq "$what: one line on stderr" 1 "$(wc -l <"$dir/err")"
    check "$what: the line names $named ($(head -c 200 "$dir/err"))" grep -qF -- "$named" "$dir/err"
    check_eq "$what: nothing on stdout" "" "$(cat "$dir/out")"
    check_eq "$what: no core file" "" "$(find "$dir" -name 'core*' | head -n1)"
done 3<<'EOF'
unreachable-x11     | DISPLAY=@NOWHERE@                                  | '@NOWHERE@'
no-display-at-all   | TERM=dumb                                          | (unset)
user-chose-xcb      | QT_QPA_PLATFORM=xcb DISPLAY=@NOWHERE@              | '@NOWHERE@'
user-chose-wayland  | QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=no-such-wl | 'no-such-wl'
gone-compositor     | WAYLAND_DISPLAY=no-such-wl                         | 'no-such-wl'
EOF

e2e_section "with the display the program runs"
kovra_start
check "the main window shows" window_viewable "$KOVRA_MAIN"
kovra_stop
e2e_finish
