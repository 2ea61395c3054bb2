#!/usr/bin/env bash
# Placement at the first showing: the frameless main window centred on the screen, the dialog windows
# centred by their outer size (frame extents from _NET_FRAME_EXTENTS) and held at 0 when wider or taller
# than the screen, without moving once visible; the player sees the main menu picture unshifted at the main window's place.
# Runs at any screen size (test_placement_1280.sh runs it at 1280x1024).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=lib.sh
source "$here/lib.sh"

read -r _ _ screenW screenH < <(window_geometry "$(xwininfo -root | awk '/Window id:/ {print $4}')")
e2e_section "screen ${screenW}x${screenH}"

centred() {  # SCREEN OUTER: (screen - outer) div 2, raised to 0
    local left=$((($1 - $2) / 2))
    echo $((left < 0 ? 0 : left))
}

kovra_start
main=$KOVRA_MAIN

# The main window: no frame, so its client area is its outer size.
case "${screenW}x${screenH}" in
    1024x768) mainExpected="0 7" ;;
    1280x1024) mainExpected="128 135" ;;
    *) mainExpected="$(centred "$screenW" 1024) $(centred "$screenH" 753)" ;;
esac
check_eq "main window client area at $mainExpected, 1024x753" "$mainExpected 1024 753" "$(window_geometry "$main")"
check_eq "main window has no frame extents" "0 0 0 0" "$(window_frame_extents "$main")"
check_eq "main window frame is its client area" "$(window_geometry "$main")" "$(window_frame_geometry "$main")"

# What the player sees: the built-in menu picture, top-left at the client origin, its bottom rows cut.
shot=$(screenshot start)
if ((screenW >= 1024 && screenH >= 753)); then
    read -r mx my _ _ < <(window_geometry "$main")
    crop "$shot" "1024x753+$mx+$my" "$E2E_TMP/main_on_screen.png"
    crop "$here/../../assets/main_menu.jpg" "1024x753+0+0" "$E2E_TMP/main_expected.png"
    # Another JPEG decoder rounds a few levels differently; a shift by one pixel differs by far more.
    differing=$(pixels_differing "$E2E_TMP/main_on_screen.png" "$E2E_TMP/main_expected.png" 4)
    check "main menu picture shown unshifted (pixels off by more than 4%: $differing)" \
        test "$differing" -lt 2000
fi

# The dialog windows, each shown once from its sphere and closed again. The root's events tell where each
# frame was mapped and whether it moved afterwards: a window placed after it appeared would jump.
frames_watch_start
#   title     sphere (client coordinates of the main window)
while read -r title sx sy; do
    e2e_section "$title"
    click_at "$main" "$sx" "$sy"
    id=$(window_wait_viewable "$title") || {
        e2e_fail "$title shown by its sphere at $sx,$sy"
        continue
    }
    read -r left right top bottom < <(window_frame_extents "$id")
    read -r cx cy cw ch < <(window_geometry "$id")
    outerW=$((cw + left + right))
    outerH=$((ch + top + bottom))
    fx=$(centred "$screenW" "$outerW")
    fy=$(centred "$screenH" "$outerH")
    check_eq "$title frame at $fx,$fy (outer ${outerW}x${outerH})" "$fx $fy $outerW $outerH" \
        "$(window_frame_geometry "$id")"
    check_eq "$title client area inside its frame by the extents" "$((fx + left)) $((fy + top))" "$cx $cy"
    check_eq "$title client area is 1024 wide" 1024 "$cw"
    if [[ $title == Scenario ]]; then
        # The values worked out by hand: 1026x774 outer on the two usual screens.
        case "${screenW}x${screenH}" in
            1024x768) check_eq "Scenario, wider than the screen, has its frame at 0,0" "0 0" "$fx $fy" ;;
            1280x1024) check_eq "Scenario centred at 127,125" "127 125" "$fx $fy" ;;
        esac
    fi
    screenshot "first_showing_$title" >/dev/null
    frame=$(window_frame "$id")
    window_close "$id"
    check "$title hidden again by a close" window_wait_hidden "$id"
    check_eq "$title appeared at its place and stayed there" "$fx $fy" \
        "$(frame_positions_while_mapped "$frame" | paste -sd ',')"
done <<'EOF'
Scenario 463 243
Controls 715 291
Fly      551 475
EOF

check "the program still runs" kovra_running
kovra_stop
e2e_finish
