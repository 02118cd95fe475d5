#!/usr/bin/env bash
# Where the keyboard goes in the real window, heard through the sequencer (a space starts and stops
# it; the sound comes through a pipe as in standalone_space_bar.sh):
# - another program that holds the display's focus while the application starts keeps it, with no
#   window manager and under one that does not focus new windows, and so does one that has the keys
#   because the pointer rests on it (no window manager); a click then brings the keys;
# - the space bar works again, with no click, after each of the application's menus and dialogs and
#   the window manager's window menu closes;
# - a browser opened by a menu item chosen with the mouse has the keys: Escape closes it;
# - under a window manager, a browser or the dynamics overlay that holds the keys still takes them
#   after Alt+Tab to another program and back: Escape closes it, and the space bar plays;
# - a closed output pipe (its reader killed while the pattern plays) leaves the application running:
#   five seconds later it quits by its close button and keeps the session.
set -u
source "$(dirname "$0")/app_session.sh"
app="$1"
probe="$2"
use_temporary_home

# In the window's own title bar (drawn inside the window): the OPTIONS button and an empty place.
options_button() { echo $(( X + 30 )) $(( Y + 13 )); }
title_bar() { echo $(( X + 400 )) $(( Y + 13 )); }
# In the editor: the SAVE button and the TAMZO lettering (a click there does nothing).
editor_at() {
    local border=$(( (WIDTH - 1126) / 2 ))
    echo $(( X + border + $1 )) $(( Y + HEIGHT - 744 - border + $2 ))
}
click_at() { xdotool mousemove "$@" click 1; }

menu_window() { xdotool search --onlyvisible --name "^menu$" 2>/dev/null | head -n 1; }
menu_open() { [ -n "$(menu_window)" ]; }
no_menu() { [ -z "$(menu_window)" ]; }
window_named() { xdotool search --onlyvisible --name "^$1$" 2>/dev/null | head -n 1; }
shown() { [ -n "$(window_named "$1")" ]; }
gone() { [ -z "$(window_named "$1")" ]; }
# The window manager's own menu: a mapped top-level window of the popup-menu type.
manager_menu_open() {
    local w
    for w in $(xdotool search --onlyvisible --maxdepth 1 "" 2>/dev/null); do
        xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q POPUP_MENU && return 0
    done
    return 1
}
no_manager_menu() { ! manager_menu_open; }
focus_is() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }

# A click on a menu is taken only once the menu takes input; a click that came too early is repeated.
open_menu_at() { retry_until 15 5 "click_at $1 $2" menu_open; }
# choose DX DY: clicks the open menu DX, DY from its top left until it closes.
choose() {
    eval "$(xdotool getwindowgeometry --shell "$(menu_window)" | sed "s/^/M/")"
    retry_until 10 2 "xdotool mousemove $(( MX + $1 )) $(( MY + $2 )) click 1" no_menu
}
# close_dialog TITLE KEY: the dialog has shown; the key goes to it until it has gone.
close_dialog() {
    wait_until 20 shown "$1" || { echo "no window \"$1\""; return 1; }
    wait_until 10 focus_is "$(window_named "$1")"
    retry_until 12 4 "xdotool key $2" gone "$1" && return 0
    echo "\"$1\" did not close"
    return 1
}

# after CONTEXT ACTION...: runs the action (which opens something and closes it), then the space
# bar must start and stop the sequencer with no click in between.
after() {
    local context="$1"
    shift
    if ! "$@"; then
        echo "$context: could not be done"
        return 1
    fi
    space_toggles_playback || { echo "$context: the space bar did not reach the editor"; return 1; }
    echo "$context: the space bar works"
}

options_menu_closed_by_escape() {
    open_menu_at $(options_button) && xdotool key Escape && wait_until 5 no_menu
}
options_menu_closed_by_a_click_beside_it() {
    open_menu_at $(options_button) && click_at $(title_bar) && wait_until 5 no_menu
}
audio_settings_closed_by() {
    open_menu_at $(options_button) && choose 84 11 && close_dialog "Audio/MIDI Settings" "$1"
}
manager_window_menu_closed_by_escape() {
    retry_until 15 5 "xdotool key alt+space" manager_menu_open && xdotool key Escape && wait_until 5 no_manager_menu
}
save_menu_closed_by_escape() {
    open_menu_at $(editor_at 1084 199) && xdotool key Escape && wait_until 5 no_menu
}
save_dialog_closed_by_escape() {
    open_menu_at $(editor_at 1084 199) && choose 52 92 && close_dialog "Save Preset As" Escape
}

# The part of the editor that a preset browser covers, compared with its look before the browser
# opened by a small probe (tamzo_window_area): open when a tenth of it differs, closed when at most a
# fiftieth does (a repaint may antialias a little differently). Of what the dynamics overlay's panel
# covers, the part right of the selector that opens it and above the grid is compared: the overlay's
# choice changes the selector.
browser_area() { editor_at 300 100; echo 500 300; }
dynamics_panel_area() { editor_at 600 169; echo 198 191; }
watched_area=browser_area
keep_browser_area() { "$probe" grab "$HOME/browser.area" $($watched_area); }
area_size() { $watched_area | { read -r _ _ width height; echo $(( width * height )); }; }
browser_area_changed() { "$probe" differs "$HOME/browser.area" $($watched_area) 2>/dev/null || area_size; }
browser_open() { [ $(( $(browser_area_changed) * 10 )) -gt "$(area_size)" ]; }
browser_closed() { [ $(( $(browser_area_changed) * 50 )) -le "$(area_size)" ]; }
# keep_settled_area: keeps the area's look once it has held still for a second and a half: a view
# just switched to animates its playhead into place first.
area_held_still() {
    if [ "$(browser_area_changed)" -gt 50 ]; then
        keep_browser_area
        area_kept_at=$(now_us)
        return 1
    fi
    [ $(( $(now_us) - area_kept_at )) -ge 1500000 ]
}
keep_settled_area() {
    keep_browser_area || return 1
    area_kept_at=$(now_us)
    wait_until 20 area_held_still || { echo "the view did not settle"; return 1; }
}
# browser_chosen_with_the_mouse TAB: in the view of that tab (its x in the editor), LOAD's first item
# ("Load entire kit", "Load sequence") chosen with a click opens a browser. LOAD answers once the
# first scan of the library is in.
browser_chosen_with_the_mouse() {
    click_at $(editor_at "$1" 199)
    xdotool mousemove $(editor_at 68 25)
    keep_settled_area || return 1
    retry_until 60 5 "click_at $(editor_at 1035 199)" menu_open || { echo "LOAD did not open its menu"; return 1; }
    choose 66 25 || { echo "the menu's first item did not take the click"; return 1; }
    wait_until 15 browser_open || { echo "no browser opened"; return 1; }
}
# browser_chosen_with_the_mouse_closed_by_escape TAB: that browser has the keys: Escape closes it.
browser_chosen_with_the_mouse_closed_by_escape() {
    browser_chosen_with_the_mouse "$1" || return 1
    xdotool key Escape
    wait_until 15 browser_closed || { echo "Escape did not close the browser"; return 1; }
}
# dynamics_overlay_opened: in the SEQUENCER view, the dynamics selector's ON opens the overlay (watched
# through dynamics_panel_area).
dynamics_overlay_opened() {
    click_at $(editor_at 224 199)
    xdotool mousemove $(editor_at 68 25)
    keep_settled_area || return 1
    click_at $(editor_at 558 287)
    xdotool mousemove $(editor_at 68 25)
    wait_until 15 browser_open || { echo "the dynamics overlay did not open"; return 1; }
}

# start_other_program LOG: xev, a program of another kind that prints the keys it is given to LOG,
# near the screen's corner. Sets other (its window) and other_pid.
start_other_program() {
    xev -name other -geometry 300x100+1250+850 > "$1" 2>&1 &
    other_pid=$!
    wait_until 20 eval '[ -n "$(window_named other)" ]' || { echo "no other program"; kill "$other_pid"; return 1; }
    other=$(window_named other)
}
# other_program_beside: the other program on the desktop beside the application; a click brings the
# keys back to the window.
other_program_beside() {
    start_other_program /dev/null || return 1
    click_at $(editor_at 68 25)
    wait_until 10 window_is_ready || { echo "a click did not bring the keys back to the window"; return 1; }
}
# alt_tab_away_and_back OPEN [ARGS...]: the overlay that OPEN opens holds the keys; Alt+Tab to the
# other program and Alt+Tab back, the pointer kept still; then Escape must close the overlay.
alt_tab_away_and_back() {
    "$@" || return 1
    xdotool key alt+Tab
    wait_until 10 focus_is "$other" || { echo "Alt+Tab did not move to the other program"; return 1; }
    xdotool key alt+Tab
    wait_until 10 window_is_ready || { echo "Alt+Tab did not come back to the window"; return 1; }
    xdotool key Escape
    wait_until 15 browser_closed || { echo "after Alt+Tab away and back, Escape did not close it"; return 1; }
}

# start NAME: the application in the current home, heard by a new listener; pid is the application.
start() {
    start_listener "$1"
    "$app" >/dev/null 2>&1 &
    pid=$!
}
# start_ready NAME CONTEXT: starts it and waits for its window, with the focus, and for its sound.
start_ready() {
    start "$1"
    wait_until 60 window_is_ready && wait_until 30 output_is_open && return 0
    echo "$2: the window did not come up with the focus and the sound"
    return 1
}
# finish NAME: quits by the window's close button; the application must go, and keep its session.
finish() {
    local status
    # Looked up afresh: a window named earlier may be gone, and asking after it then fails.
    if ! wait_until 10 window_is_shown; then
        echo "$1: no window to close"
        kill "$pid" 2>/dev/null
        return 1
    fi
    click_at $(( X + WIDTH - 16 )) $(( Y + 13 ))
    if ! wait_until 20 eval '! kill -0 $pid 2>/dev/null'; then
        echo "$1: the application did not quit"
        kill "$pid" 2>/dev/null
        return 1
    fi
    wait "$pid"
    status=$?
    [ "$status" = 0 ] || { echo "$1: the application ended with status $status"; return 1; }
    grep -q 'name="filterState"' "$XDG_CONFIG_HOME/TAMZO.settings" 2>/dev/null \
        || { echo "$1: no session in the settings file"; return 1; }
}
stop_listener() {
    kill "$listening" 2>/dev/null
    wait "$listening" 2>/dev/null
}

with_manager() {
    local failed=0
    if ! start_ready with-manager "with a window manager"; then
        failed=1
    else
        after "with a window manager, the OPTIONS menu closed by Escape" options_menu_closed_by_escape || failed=1
        after "with a window manager, the OPTIONS menu closed by a click beside it" \
            options_menu_closed_by_a_click_beside_it || failed=1
        after "with a window manager, Audio/MIDI Settings closed by Escape" audio_settings_closed_by Escape || failed=1
        after "with a window manager, Audio/MIDI Settings closed by Alt+F4" audio_settings_closed_by alt+F4 || failed=1
        after "the window manager's window menu closed by Escape" manager_window_menu_closed_by_escape || failed=1
        after "with a window manager, the kit browser chosen from LOAD with the mouse and closed by Escape" \
            browser_chosen_with_the_mouse_closed_by_escape 100 || failed=1
        after "with a window manager, the sequence browser chosen from LOAD with the mouse and closed by Escape" \
            browser_chosen_with_the_mouse_closed_by_escape 224 || failed=1
        if other_program_beside; then
            after "with a window manager, Alt+Tab away and back with the kit browser open" \
                alt_tab_away_and_back browser_chosen_with_the_mouse 100 || failed=1
            watched_area=dynamics_panel_area
            after "with a window manager, Alt+Tab away and back with the dynamics overlay open" \
                alt_tab_away_and_back dynamics_overlay_opened || failed=1
            watched_area=browser_area
        else
            failed=1
        fi
        kill "$other_pid" 2>/dev/null
        wait "$other_pid" 2>/dev/null
    fi
    finish "with a window manager" || failed=1
    stop_listener
    return $failed
}

without_manager() {
    local failed=0 before
    if ! start_ready without-manager "without a window manager"; then
        failed=1
    else
        after "without a window manager, the OPTIONS menu closed by Escape" options_menu_closed_by_escape || failed=1
        after "without a window manager, Audio/MIDI Settings closed by Escape" audio_settings_closed_by Escape || failed=1
        after "without a window manager, the SAVE menu closed by Escape" save_menu_closed_by_escape || failed=1
        after "without a window manager, the save dialog closed by Escape" save_dialog_closed_by_escape || failed=1
        after "without a window manager, the kit browser chosen from LOAD with the mouse and closed by Escape" \
            browser_chosen_with_the_mouse_closed_by_escape 100 || failed=1
        after "without a window manager, the sequence browser chosen from LOAD with the mouse and closed by Escape" \
            browser_chosen_with_the_mouse_closed_by_escape 224 || failed=1

        # The reader of the output goes away while the pattern plays.
        before=$(blocks_heard)
        xdotool key space
        if wait_until 20 heard_since "$before" s; then
            stop_listener
            sleep 5
            kill -0 "$pid" 2>/dev/null || { echo "the application ended when its output pipe closed"; failed=1; }
        else
            echo "the sequencer did not start before the pipe closed"
            failed=1
        fi
    fi
    if kill -0 "$pid" 2>/dev/null; then
        finish "after the output pipe closed" || failed=1
    fi
    stop_listener
    return $failed
}

# another_program_keeps_the_focus NAME [under-pointer]: a program of another kind (xev, which prints
# the keys it is given) holds the display's focus while the application starts; the space typed then
# is its own. Under-pointer: nothing sets the focus, which stays the display's default, where keys go
# to the window under the pointer, and the pointer rests on the other program.
another_program_keeps_the_focus() {
    local name="$1" how="${2:-}" other events="$HOME/other-events" failed=0 before
    start_other_program "$events" || { echo "$name: could not be done"; return 1; }
    if [ "$how" = under-pointer ]; then
        xdotool mousemove 1400 900
    else
        xdotool windowfocus --sync "$other"
    fi
    start "$name"
    if ! wait_until 60 window_is_shown || ! wait_until 30 output_is_open; then
        echo "$name: the window did not come up with the sound"
        failed=1
    else
        # The space typed now reaches the other program: a second of silence, and the focus stays.
        before=$(blocks_heard)
        xdotool key space
        if ! wait_until 20 heard_since "$before" '\.{20}' || heard_since "$before" s; then
            echo "$name: the space typed into the other program started the sequencer"
            failed=1
        fi
        if [ "$how" = under-pointer ]; then
            ! focus_is "$win" || { echo "$name: the application took the keys from the program under the pointer"; failed=1; }
        else
            focus_is "$other" || { echo "$name: the application took the focus from the other program"; failed=1; }
        fi
        wait_until 10 grep -q "keycode 65 (keysym 0x20, space)" "$events" \
            || { echo "$name: the other program did not get its space"; failed=1; }
        # A click in the window brings the keys to it.
        click_at $(editor_at 68 25)
        if wait_until 10 window_is_ready; then
            space_toggles_playback || { echo "$name: after a click"; failed=1; }
        else
            echo "$name: a click did not give the window the focus"
            failed=1
        fi
    fi
    finish "$name" || failed=1
    stop_listener
    kill "$other_pid" 2>/dev/null
    wait "$other_pid" 2>/dev/null
    [ $failed = 0 ] && echo "$name: the other program kept the focus until the click"
    return $failed
}

# Openbox as a desktop set not to focus new windows.
quiet_openbox="$TAMZO_TEST_HOME/openbox-no-focus-new.xml"
sed 's|<focusNew>yes</focusNew>|<focusNew>no</focusNew>|' /etc/xdg/openbox/rc.xml > "$quiet_openbox"
grep -q '<focusNew>no</focusNew>' "$quiet_openbox" || { echo "no openbox configuration to change"; exit 1; }

failed=0
in_sounding_home menus-with-manager
on_own_display with_window_manager with_manager || failed=1
in_sounding_home menus-without-manager
on_own_display without_manager || failed=1
in_sounding_home other-program-without-manager
on_own_display another_program_keeps_the_focus "another program, no window manager" || failed=1
in_sounding_home other-program-under-the-pointer
on_own_display another_program_keeps_the_focus "another program under the pointer, no window manager" under-pointer || failed=1
in_sounding_home other-program-with-manager
OPENBOX_CONFIG="$quiet_openbox" on_own_display with_window_manager \
    another_program_keeps_the_focus "another program, a window manager that does not focus new windows" || failed=1
exit $failed
