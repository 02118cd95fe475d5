#!/usr/bin/env bash
# The header controls in the real window: clicks on the volume and swing tracks set the values the
# slider rule gives ((x - 2.5) / (width - 5) of the click inside the track), the application keeps
# both across a quit and a restart, and the pointer resting on MUTATE turns its lettering into the
# one-line "HOLD FOR MORE". Leaves the screenshots of the hovered button beside the build.
set -u
source "$(dirname "$0")/app_session.sh"
app="$1"
tool="$2"
shots="$3"
use_temporary_home

# Volume track (1018, 20, 90 x 13), clicked 30 px in: 27.5 / 85. Swing track (914, 279, 184 x 16)
# of the SEQUENCER view, clicked 60 px in: 57.5 / 179.
expected="0.3235 0.3212"

with_app_window "$app" '
    editor_origin
    xdotool mousemove $(( ox + 1018 + 30 )) $(( oy + 26 )) click 1
    sleep 0.3
    xdotool mousemove $(( ox + 20 + 230 )) $(( oy + 178 + 18 )) click 1
    sleep 0.5
    xdotool mousemove $(( ox + 914 + 60 )) $(( oy + 287 )) click 1
    sleep 0.3
    quit_by_close_button
' || exit 1

saved=$("$tool" sliders) || { echo "no saved session after the first run"; exit 1; }
[ "$saved" = "$expected" ] || { echo "volume and swing saved as $saved, not $expected"; exit 1; }
echo "first run: volume and swing $saved"

read -r bx by bw bh <<< "$(on_own_display "$tool" mutate-button)"
[ -n "${bh:-}" ] || { echo "no MUTATE button bounds"; exit 1; }

with_app_window "$app" '
    shots="$1"; bx="$2"; by="$3"; bw="$4"; bh="$5"
    editor_origin
    crop="${bw}x${bh}+$(( ox + bx ))+$(( oy + by ))"
    # The columns of the button holding its grey lettering (9F9D9D, antialiased), as "first last".
    lettering() {
        convert "$1" -crop "$crop" +repage -fuzz 25% -fill white -opaque "#9F9D9D" -fill black +opaque white \
            -scale "${bw}x1!" -threshold 0 txt:- | awk -F"[,:]" "/white|FFFFFF/ { if (first == \"\") first = \$1; last = \$1 } END { print first, last }"
    }
    xdotool mousemove $(( ox + 600 )) $(( oy + 700 ))
    sleep 1
    import -window root "$shots-idle.png"
    read -r idle_first idle_last <<< "$(lettering "$shots-idle.png")"
    lettering_changed() {
        import -window root "$shots-hover.png"
        read -r first last <<< "$(lettering "$shots-hover.png")"
        [ -n "$first" ] && [ "$first" != "$idle_first" -o "$last" != "$idle_last" ]
    }
    xdotool mousemove $(( ox + bx + bw / 2 )) $(( oy + by + bh / 2 ))
    wait_until 6 lettering_changed || { echo "the lettering did not change under the pointer"; exit 1; }
    # One line of 11.5 px Montserrat, about 84 px wide, centred on the text area (x + 3, width - 8).
    width=$(( last - first + 1 )); centre=$(( (first + last + 1) / 2 )); wanted=$(( 3 + (bw - 8) / 2 ))
    [ $width -ge 70 ] && [ $width -le 100 ] || { echo "hover lettering $width px wide"; exit 1; }
    [ $(( centre - wanted )) -le 2 ] && [ $(( wanted - centre )) -le 2 ] || { echo "hover lettering centred at $centre, not $wanted"; exit 1; }
    echo "hover: HOLD FOR MORE lettering $width px wide at $first..$last (idle: $idle_first..$idle_last)"
    for s in idle hover; do convert "$shots-$s.png" -crop "$crop" +repage "$shots-$s.png"; done
    quit_by_close_button
' "$shots" "$bx" "$by" "$bw" "$bh" || exit 1

saved=$("$tool" sliders) || { echo "no saved session after the second run"; exit 1; }
[ "$saved" = "$expected" ] || { echo "after a restart volume and swing are $saved, not $expected"; exit 1; }
echo "second run: volume and swing still $saved"
