#!/usr/bin/env bash
# The SOUNDS view in the real window: the standalone application on a virtual display (no sound card,
# so nothing plays), the kick, HH, clap, snare and open hat selected in turn by clicks on their pads.
# Each time the fourteen cells of both output meter rows must show their unlit colours where the
# layout puts the meter (for the open hat its CHOKE selector covers that place). Then a turn of the
# kick's cutoff knob must show the waveform picture over its pad, and the picture must go about 1.2 s
# after the turn. Leaves one screenshot of the editor per drum, and one while turning, beside the build.
set -u
source "$(dirname "$0")/app_session.sh"
app="$1"
shots="$2"
use_temporary_home

# The unselected pad image becomes one solid colour, so a screenshot shows which pad is selected.
work="$TAMZO_TEST_HOME/work"
mkdir -p "$work/design/UI"
convert -size 234x240 xc:'#ff00ff' "$work/design/UI/drum-pad.png"
app="$(beside_design_folder "$work" "$app")" || exit 1
cd "$work"

with_app_window "$app" '
    shots="$1"
    editor_origin
    near() { # near RRGGBB RRGGBB: every channel within 3
        local a="$1" b="$2" i
        for i in 0 2 4; do
            local d=$(( 16#${a:$i:2} - 16#${b:$i:2} ))
            [ ${d#-} -le 3 ] || return 1
        done
    }
    pad_x() { echo $(( ox + 20 + 122 * $1 + 58 )); }
    pad_y=$(( oy + 52 + 30 ))
    # The meter: 82 x 9 at (1006, 693) of the editor, cells of 4 x 4 every 6 pixels, rows 5 apart.
    meter_x=$(( ox + 1006 )); meter_y=$(( oy + 693 ))
    unlit=(0B0C0C 0B0C0C 0F1010 0F1010 141512 1C1C19 1C1C19 191816 191816 161514 0F0E0E 0F0E0E 121010 121010)

    # One look at the screenshot reads the selected pad and two corners of every meter cell.
    points="%[hex:p{$(pad_x 0),$pad_y}]"
    for row in 0 1; do
        for i in $(seq 0 13); do
            for dx in 0 3; do
                points="$points %[hex:p{$(( meter_x + 6 * i + dx )),$(( meter_y + 5 * row + dx ))}]"
            done
        done
    done

    check() {
        local shot="$1" selected="$2" failed=0 row i dx k=0
        [ "$(pixel "$shot" "$(pad_x "$selected")" "$pad_y")" != "FF00FF" ] || { echo "pad $selected is not selected"; return 1; }
        [ "$3" = meter ] || return 0
        local colours=($(convert "$shot" -format "$points" info:))
        for row in 0 1; do
            for i in $(seq 0 13); do
                for dx in 0 3; do
                    k=$(( k + 1 ))
                    colour=$(echo "${colours[$k]}" | cut -c1-6)
                    near "$colour" "${unlit[$i]}" || { echo "meter row $row cell $i shows $colour, not ${unlit[$i]}"; failed=1; }
                done
            done
        done
        return $failed
    }

    # A busy machine may take a while to paint: look again for ten seconds before failing, and then
    # say what the last look showed.
    shot_shows() { import -window root "$1"; check "$@" >/dev/null; }
    shoot_until() { wait_until 10 shot_shows "$@" || check "$@"; }

    for voice in 0 2 4 1 3; do
        case $voice in 0) name=kick;; 1) name=snare;; 2) name=hh;; 3) name=hh-open;; 4) name=clap;; esac
        [ "$voice" = 0 ] || xdotool mousemove "$(pad_x $voice)" "$pad_y" click 1
        # The open hat'"'"'s CHOKE selector lies over the meter, as the layout places both.
        what=meter; [ "$voice" = 3 ] && what=pads
        shoot_until "$shots-$name-screen.png" "$voice" "$what" || exit 1
        convert "$shots-$name-screen.png" -crop "1126x744+$ox+$oy" +repage "$shots-$name.png"
        rm -f "$shots-$name-screen.png"
        echo "$name: selected, $what checked"
    done

    # Turning a knob shows the drum'"'"'s picture over its pad, gone about 1.2 s after the last turn.
    xdotool mousemove "$(pad_x 0)" "$pad_y" click 1
    shoot_until "$shots-picture.png" 0 pads || exit 1
    pad_area="117x130+$(( ox + 20 ))+$(( oy + 45 ))"
    area_of() { import -window root "$1.png" && convert "$1.png" -crop "$pad_area" +repage "$1-pad.png"; }
    differs() { local ae; ae=$(compare -metric AE -fuzz 2% "$shots-before-pad.png" "$1-pad.png" null: 2>&1); [ "${ae%% *}" -gt "$2" ]; }
    picture_shown() { area_of "$shots-turning" && differs "$shots-turning" 50; }
    picture_gone() { area_of "$shots-after" && ! differs "$shots-after" 10; }
    # The cutoff knob of FILTER, at (577, 346) of the editor, turned by small steps. The pointer
    # rests on it first, so the pad is not hovered in either picture.
    knob_x=$(( ox + 577 )); knob_y=$(( oy + 346 ))
    xdotool mousemove "$knob_x" "$knob_y"
    sleep 1
    area_of "$shots-before"
    xdotool mousedown 1
    ( for i in $(seq 1 30); do xdotool mousemove "$knob_x" $(( knob_y - i )); sleep 0.1; done ) &
    mover=$!
    shown=0
    wait_until 10 picture_shown && shown=1
    wait $mover
    xdotool mouseup 1
    released=$(date +%s%N)
    [ $shown = 1 ] || { echo "no picture over the pad while the knob turns"; exit 1; }
    gone=0
    wait_until 8 picture_gone && gone=1
    elapsed=$(( ($(date +%s%N) - released) / 1000000 ))
    [ $gone = 1 ] || { echo "the picture is still over the pad ${elapsed} ms after the turn"; exit 1; }
    [ $elapsed -ge 500 ] || { echo "the picture went after only ${elapsed} ms"; exit 1; }
    echo "picture: shown while turning, gone ${elapsed} ms after release"
    rm -f "$shots"-before* "$shots"-after* "$shots-picture.png"
    mv "$shots-turning.png" "$shots-turning-screen.png"
    convert "$shots-turning-screen.png" -crop "1126x744+$ox+$oy" +repage "$shots-turning.png"
    rm -f "$shots-turning-screen.png" "$shots-turning-pad.png"
' "$shots"
