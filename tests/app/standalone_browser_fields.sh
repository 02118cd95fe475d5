#!/usr/bin/env bash
# Each field of the header strip opens the preset browser in the real window, with an empty user
# library and the first scan in: the line between the category column and the item column stands
# where the field's anchor and the window's edge put the panel. Leaves its screenshots beside the build.
set -u
source "$(dirname "$0")/app_session.sh"
app="$1"
shots="$2"
mkdir -p "$shots"
use_temporary_home

with_app_window "$app" '
    shots="$1"
    editor_origin
    sleep 2
    failed=0
    # Field centres and the expected column line, in editor coordinates (strip at 264, 10): the
    # panel hangs under its field (the drum panel 258 further left), at most at x 428 so that its
    # 690 pixels end 8 before the window edge, and the line is 250 into it.
    for field in "patch 324 514" "kit 565 678" "drum 731 643" "sequence 897 678"; do
        set -- $field
        name=$1; fx=$2; line=$3
        xdotool mousemove $(( ox + fx )) $(( oy + 26 )) click 1
        sleep 1
        shot="$shots/$name.png"
        import -window root "$shot"
        # The line is lighter than the panel either side of it, all the way down its middle rows.
        bad=0
        for y in 120 140 160 180; do
            l=$(pixel "$shot" $(( ox + line - 3 )) $(( oy + y )))
            c=$(pixel "$shot" $(( ox + line )) $(( oy + y )))
            r=$(pixel "$shot" $(( ox + line + 3 )) $(( oy + y )))
            cl=$(( 16#${c:0:2} )); ll=$(( 16#${l:0:2} )); rl=$(( 16#${r:0:2} ))
            if [ $cl -lt $(( ll + 6 )) ] || [ $cl -lt $(( rl + 6 )) ]; then
                echo "$name: no column line at x $line, y $y ($l $c $r)"; bad=1
            fi
        done
        [ $bad = 0 ] || failed=1
        xdotool key Escape
        sleep 1
    done
    [ $failed = 0 ] && echo "each field opens the browser with its column line where the anchor and the edge put it"
    exit $failed
' "$shots"
