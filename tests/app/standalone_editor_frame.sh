#!/usr/bin/env bash
# The editor frame in the real window: the standalone application on a virtual display. The content is
# 1126 x 744; the band behind the view switcher row is the background seen through the teal tint where
# no child draws; a click on the SEQUENCER segment brings up that view's panel and controls. Leaves its
# screenshots beside the build.
set -u
source "$(dirname "$0")/app_session.sh"
app="$1"
shots="$2"
use_temporary_home

with_app_window "$app" '
    shots="$1"
    editor_origin
    eval "$(xdotool getwindowgeometry --shell "$win")"
    border=$(( (WIDTH - 1126) / 2 ))
    title=$(( HEIGHT - 744 - 2 * border ))
    if [ $(( (WIDTH - 1126) % 2 )) != 0 ] || [ $border -gt 8 ] || [ $title -lt 0 ] || [ $title -gt 40 ]; then
        echo "window $WIDTH x $HEIGHT does not hold a 1126 x 744 editor"
        exit 1
    fi

    # Mean colour of an area of the editor, as three numbers 0..255.
    mean() { convert "$1" -crop "$4x$5+$(( ox + $2 ))+$(( oy + $3 ))" +repage -format "%[fx:round(mean.r*255)] %[fx:round(mean.g*255)] %[fx:round(mean.b*255)]" info:; }

    sleep 1
    import -window root "$shots-1.png"
    read br bg bb <<< "$(mean "$shots-1.png" 400 180 450 40)"
    read gr gg gb <<< "$(mean "$shots-1.png" 400 223 450 2)"
    # 0x54 of 0c3330 over the background.
    expect() { echo $(( ($1 * (255 - 84) + $2 * 84 + 127) / 255 )); }
    er=$(expect $gr 12); eg=$(expect $gg 51); eb=$(expect $gb 48)
    close() { local d=$(( $1 - $2 )); [ ${d#-} -le 4 ]; }
    if ! close $br $er || ! close $bg $eg || ! close $bb $eb; then
        echo "band $br $bg $bb over background $gr $gg $gb; expected $er $eg $eb"
        exit 1
    fi
    echo "editor content 1126 x 744; band $br $bg $bb over background $gr $gg $gb"

    # The swing slider and the tempo field show only in the SEQUENCER view.
    read sr sg sb <<< "$(mean "$shots-1.png" 914 279 184 16)"
    swing_area_changed() {
        import -window root "$shots-2.png"
        read tr tg tb <<< "$(mean "$shots-2.png" 914 279 184 16)"
        [ "$tr $tg $tb" != "$sr $sg $sb" ]
    }
    xdotool mousemove $(( ox + 245 )) $(( oy + 196 )) click 1
    if ! wait_until 10 swing_area_changed; then
        echo "the swing slider did not appear after the SEQUENCER click"
        exit 1
    fi
    echo "the SEQUENCER click shows its view: swing area $sr $sg $sb became $tr $tg $tb"
' "$shots"
