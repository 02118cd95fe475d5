#!/usr/bin/env bash
# Start, quit, start, quit: the standalone application keeps an edited session across restarts
# through the state blob the wrapper stores in its settings file.
set -u
source "$(dirname "$0")/app_session.sh"
app="$1"
tool="$2"
use_temporary_home

"$tool" write || { echo "could not write the edited session"; exit 1; }

# The close button sits at the right end of the title bar that the wrapper draws itself.
close_by_its_button='
    eval "$(xdotool getwindowgeometry --shell "$win")"
    xdotool mousemove $((X + WIDTH - 16)) $((Y + 13)) click 1
    for i in $(seq 1 50); do
        kill -0 $pid 2>/dev/null || exit 0
        sleep 0.2
    done
    echo "the application did not quit"
    false
'

for round in 1 2; do
    with_app_window "$app" "$close_by_its_button" || exit 1
    "$tool" check || { echo "session lost after start $round"; exit 1; }
done
echo "session kept across two starts"
