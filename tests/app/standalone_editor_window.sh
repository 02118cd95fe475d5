#!/usr/bin/env bash
# The real window: the standalone application on a virtual display, run from a folder beside whose
# "design/UI" replaces the unselected pad image by one solid colour, so the pads show on a screenshot
# where the layout puts them. A click on a pad moves the selection there. Leaves its screenshots
# beside the build.
set -u
source "$(dirname "$0")/app_session.sh"
app="$1"
shots="$2"
use_temporary_home

work="$TAMZO_TEST_HOME/work"
mkdir -p "$work/design/UI"
convert -size 234x240 xc:'#ff00ff' "$work/design/UI/drum-pad.png"
app="$(beside_design_folder "$work" "$app")" || exit 1
cd "$work"

with_app_window "$app" '
    shots="$1"
    editor_origin
    pad_x() { echo $(( ox + 20 + 122 * $1 + 58 )); }
    pad_y=$(( oy + 52 + 30 ))
    check_pads() {
        local shot="$1" selected="$2" failed=0
        for i in 0 1 2 3 4 5 6 7 8; do
            colour=$(pixel "$shot" "$(pad_x $i)" "$pad_y")
            if [ "$i" = "$selected" ]; then
                [ "$colour" != "FF00FF" ] || { echo "pad $i is selected but shows the plain image"; failed=1; }
            else
                [ "$colour" = "FF00FF" ] || { echo "pad $i shows $colour, not the override colour"; failed=1; }
            fi
        done
        return $failed
    }

    # A busy machine may take a while to paint: look again for ten seconds before failing, and then
    # say what the last look showed.
    shot_shows() { import -window root "$1"; check_pads "$1" "$2" >/dev/null; }
    shoot_until() { wait_until 10 shot_shows "$1" "$2" || check_pads "$1" "$2"; }

    shoot_until "$shots-1.png" 0 || exit 1
    background=$(pixel "$shots-1.png" $(( ox + 600 )) $(( oy + 600 )))
    echo "editor at $ox,$oy; background $background"

    xdotool mousemove "$(pad_x 5)" "$pad_y" click 1
    shoot_until "$shots-2.png" 5 || exit 1
    echo "pads in place; a click selected pad 5"
' "$shots"
