#!/usr/bin/env bash
# The space bar in the real window, before any click: the standalone application on a virtual display,
# with a default ALSA output that works without a sound card (a null device whose sound the test
# hears through a pipe, read at a sound card's pace). Once the window is up, painted and has the
# display's focus, and the output it opened by itself has played silence for a while, a first space
# must start the sequencer (sound follows) and a second one stop it.
# Four sessions in two homes: a fresh home and a restart, each with and without a window manager.
set -u
source "$(dirname "$0")/app_session.sh"
app="$1"
use_temporary_home

# session NAME: one start of the application in the current home, space pressed twice, then a quit by
# the window's close button, so that the next session in this home is a restart.
session() {
    local name="$1" pid failed=0
    start_listener "$name"
    "$app" >/dev/null 2>&1 &
    pid=$!

    if ! wait_until 60 window_is_ready; then
        echo "$name: the window did not come up painted with the focus"
        failed=1
    elif ! wait_until 30 output_is_open; then
        echo "$name: the default output did not open by itself"
        failed=1
    elif heard_since 0 s; then
        echo "$name: sound before any key: $(cat "$heard")"
        failed=1
    elif ! space_toggles_playback; then
        echo "$name: before any click"
        failed=1
    fi

    if kill -0 "$pid" 2>/dev/null && [ -n "${win:-}" ]; then
        eval "$(xdotool getwindowgeometry --shell "$win")"
        xdotool mousemove $(( X + WIDTH - 16 )) $(( Y + 13 )) click 1
        if ! wait_until 20 eval '! kill -0 $pid 2>/dev/null'; then
            echo "$name: the application did not quit"
            failed=1
        fi
    fi
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    kill "$listening" 2>/dev/null
    wait "$listening" 2>/dev/null
    [ $failed = 0 ] && echo "$name: the first space started the sequencer and the second stopped it"
    return $failed
}

failed=0
in_sounding_home first-with-window-manager
on_own_display with_window_manager session fresh-with-window-manager || failed=1
on_own_display session restart-without-window-manager || failed=1
in_sounding_home first-without-window-manager
on_own_display session fresh-without-window-manager || failed=1
on_own_display with_window_manager session restart-with-window-manager || failed=1
exit $failed
