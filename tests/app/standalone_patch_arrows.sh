#!/usr/bin/env bash
# The patch arrows of the header strip in the real window, with an empty user library and the first
# scan in: from INIT, next loads the first factory patch and previous the last regular one, as the
# session the application saves on quitting says.
set -u
source "$(dirname "$0")/app_session.sh"
app="$1"
tool="$2"
use_temporary_home

# Editor coordinates of the arrow boxes: previous at (443, 18), next at (461, 18), 16 x 16.
click_arrow_then_quit='
    arrow_x="$1"
    editor_origin
    sleep 2
    xdotool mousemove $(( ox + arrow_x )) $(( oy + 26 )) click 1
    sleep 1
    quit_by_close_button
'

failed=0
for arrow in "next 469 2" "previous 451 3"; do
    set -- $arrow
    rm -rf "$XDG_CONFIG_HOME" && mkdir -p "$XDG_CONFIG_HOME"
    with_app_window "$app" "$click_arrow_then_quit" "$2" || exit 1
    identity=$("$tool" identity) || { echo "no saved session after $1"; exit 1; }
    IFS="|" read -r current first last <<< "$identity"
    expected=$([ "$1" = next ] && echo "$first" || echo "$last")
    if [ "$current" != "$expected" ]; then
        echo "$1 from INIT loaded \"$current\", expected \"$expected\""
        failed=1
    fi
done
[ $failed = 0 ] && echo "from INIT next loads the first factory patch and previous the last regular one"
exit $failed
