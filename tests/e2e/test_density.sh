#!/usr/bin/env bash
# On a desktop set to 150 % (Xft.dpi 144, as such desktops write it): every window is its design enlarged
# 1.5 times as one. The main window is 1536 x 1130 device pixels and its picture fills it as the 96-dpi
# picture does, each sphere's centre opens its window (or ends the program), the edges of a hot spot lie
# where the design's edges land, to the device pixel, and the Fly window is its design enlarged too, centred by its outer size.
# screen: 2048x1536x24
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=lib.sh
source "$here/lib.sh"

# The desktop's density, read by the program at its start.
echo "Xft.dpi: 144" | xrdb -merge
ratio_num=3 ratio_den=2  # 144 / 96

# The device pixel under the middle of design pixel X (one coordinate).
device() { echo $(((2 * $1 + 1) * ratio_num / (2 * ratio_den))); }

# The main window against its 96-dpi look (docs/screenshots/form1.png), brought back to the design's size.
reference="$here/../../docs/screenshots/form1.png"
require "the 96-dpi main menu picture" test -r "$reference"

kovra_start
read -r _ _ width height < <(window_geometry "$KOVRA_MAIN")
check_eq "the main window is 1024 x 753 enlarged 1.5 times" "1536 1130" "$width $height"
# The window can be viewable a moment before its first frame is on the screen (a loaded machine): the
# picture is looked at again until it matches or the wait runs out, and the last count is reported.
main_matches_design() {
    local shot gx gy
    shot=$(screenshot main)
    read -r gx gy _ _ < <(window_geometry "$KOVRA_MAIN")
    crop "$shot" "${width}x${height}+${gx}+${gy}" "$E2E_TMP/main-window.png"
    convert "$E2E_TMP/main-window.png" -filter box -resize '1024x753!' "$E2E_TMP/main-design.png"
    differing=$(pixels_differing "$E2E_TMP/main-design.png" "$reference" 12)
    ((differing < 20000))
}
differing=771072
e2e_poll "$E2E_WAIT_SECONDS" main_matches_design || true
check "the picture fills the main window as at 96 dpi ($differing pixels of 771072 differ by more than 12 %)" \
    test "$differing" -lt 20000
for corner in "$((width - 2)) $((height - 2))" "$((width - 2)) 2" "2 $((height - 2))"; do
    read -r x y <<<"$corner"
    check_not "the picture reaches the window's corner at $x,$y" \
        test "$(pixel_at "$E2E_TMP/main-window.png" "$x" "$y")" == "0 0 0"
done
kovra_stop

#  sphere    | window   | centre  | last pixel of the hot spot (design coordinates)
spheres=$(
    cat <<'EOF'
Intro        | Scenario | 463 243 | 512 296
Controls     | Controls | 715 291 | 784 360
Fly          | Fly      | 551 475 | 640 560
EOF
)
while IFS='|' read -r sphere window centre last; do
    sphere=$(echo "$sphere" | tr -d ' ')
    window=$(echo "$window" | tr -d ' ')
    for point in "$centre" "$last"; do
        read -r x y <<<"$point"
        kovra_start
        click_at "$KOVRA_MAIN" "$(device "$x")" "$(device "$y")"
        if id=$(window_wait_viewable "$window"); then
            e2e_pass "$sphere at design $x,$y opens $window"
            if [[ $window == Fly && $point == "$centre" ]]; then
                read -r _ _ w h < <(window_geometry "$id")
                check_eq "the Fly window's client area is 1024 x 749 enlarged 1.5 times" "1536 1124" "$w $h"
                # Centred by its outer size in device pixels, to the pixel: the frame is the window
                # manager's, in device pixels too.
                read -r left right top bottom < <(window_frame_extents "$id")
                outerW=$((w + left + right)) outerH=$((h + top + bottom))
                check_eq "the Fly window is centred by its outer size (${outerW}x${outerH})" \
                    "$(((2048 - outerW) / 2 + left)) $(((1536 - outerH) / 2 + top))" \
                    "$(window_geometry "$id" | cut -d' ' -f1-2)"
            fi
        else
            e2e_fail "$sphere at design $x,$y opens $window" "nothing opened"
        fi
        kovra_stop
    done
done <<<"$spheres"

# Just past the Fly hot spot's last pixel nothing happens: a click on Intro then shows Scenario alone.
kovra_start
click_at "$KOVRA_MAIN" "$(device 641)" "$(device 561)"
click_at "$KOVRA_MAIN" "$(device 463)" "$(device 243)"
if window_wait_viewable Scenario >/dev/null; then
    check_not "just past the Fly hot spot nothing opens" window_viewable_titled Fly
else
    e2e_fail "the check click on Intro shows Scenario" "nothing opened"
fi
kovra_stop

# On the hot spot's edges in device pixels: the Intro sphere's design columns 408-512 cover device
# columns 612-769 at 1.5, each edge rounded to the nearest device pixel as the picture's are.
kovra_start
click_at "$KOVRA_MAIN" 769 366
check "the Intro sphere's last device column (769) opens Scenario" window_wait_viewable Scenario
kovra_stop
kovra_start
click_at "$KOVRA_MAIN" 770 366
click_at "$KOVRA_MAIN" "$(device 551)" "$(device 475)"
if window_wait_viewable Fly >/dev/null; then
    check_not "one device column past it (770) nothing opens" window_viewable_titled Scenario
else
    e2e_fail "the check click on Fly shows Fly" "nothing opened"
fi
kovra_stop

kovra_start
click_at "$KOVRA_MAIN" "$(device 817)" "$(device 485)"
if kovra_wait_exit; then
    check_eq "the Quit sphere's centre ends the program with code 0" 0 "$KOVRA_EXIT"
else
    e2e_fail "the Quit sphere's centre ends the program" "still running"
fi

e2e_finish
