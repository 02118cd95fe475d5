#!/usr/bin/env bash
# Menus and browsers keep opening in the real window, without a window manager, after each of the
# wrapper's dialogs (Audio/MIDI Settings, the state file choosers), each export chooser,
# all closed from the keyboard, in a session restarted after factory patches were loaded and a user
# patch was saved. After each one and a click on a pad: the texture browser, the preset browser from
# each strip field, and the kit and sequence LOAD and SAVE menus open, and once closed leave the
# window as it was. A menu closed by choosing an item leaves nothing of itself on the window either.
# An alert is one of them: a texture file that cannot be read, loaded from the texture browser.
# Leaves a screenshot of the first failure beside the build. Areas are compared by a small probe
# (tamzo_window_area), far quicker than a screenshot each time. Every step waits for what it
# needs to see, with room for a machine busy with other work; none relies on a fixed pause.
set -u
source "$(dirname "$0")/app_session.sh"
app="$1"
probe="$2"
shots="$3"
mkdir -p "$shots"
use_temporary_home

# Shared by both runs. Editor coordinates: the SOUNDS and SEQUENCER tabs at y 199, the kick pad,
# the texture LOAD button, the strip fields at y 26, EXPORT and the LOAD and SAVE buttons (the same
# place in both views), the TAMZO lettering (clicking it does nothing) and a section title of the
# SOUNDS view (clicking it does nothing, but closes the texture browser).
probes='
    probe="$1"; shots="$2"
    editor_origin
    eval "$(xdotool getwindowgeometry --shell "$win" | sed "s/^/W/")"
    at() { xdotool mousemove $(( ox + $1 )) $(( oy + $2 )); }
    click() { at "$1" "$2"; xdotool click 1; }
    sounds() { click 100 199; }
    sequencer() { click 224 199; }
    kick() { click 65 80; }
    rest() { at 68 25; }
    # The areas watched, in editor coordinates: under the texture browser, under the preset browser
    # (below the strip) and under the LOAD and SAVE menus.
    texture_area="180 350 420 180"; browser_area="300 100 500 300"; menu_area="990 222 136 120"
    patch_area="300 16 140 20"
    # grab NAME X Y W H: keeps the editor area as $shots/NAME.area. changed NAME X Y W H: how many
    # of its pixels differ now. A read the display refuses is tried again; one that keeps failing
    # counts as everything changed, which no wait for an area to come back accepts.
    grab() {
        local attempt
        for attempt in 1 2 3; do
            "$probe" grab "$shots/$1.area" $(( ox + $2 )) $(( oy + $3 )) "$4" "$5" && return 0
            sleep 0.2
        done
        return 1
    }
    changed() {
        local attempt count
        for attempt in 1 2 3; do
            count=$("$probe" differs "$shots/$1.area" $(( ox + $2 )) $(( oy + $3 )) "$4" "$5") && { echo "$count"; return; }
            sleep 0.2
        done
        echo 999999999
    }
    # area_differs BASE X Y W H: the area now differs from the grab BASE in a tenth of its pixels.
    # area_back BASE X Y W H: it differs in at most a fiftieth: a repainted area may be antialiased
    # a little differently, while anything left over of a menu or browser covers far more.
    area_differs() { [ "$(changed "$@")" -gt $(( $4 * $5 / 10 )) ]; }
    area_back() { [ "$(changed "$@")" -le $(( $4 * $5 / 50 )) ]; }
    menu_window() { xdotool search --onlyvisible --name "^menu$" 2>/dev/null | head -n 1; }
    menu_open() { [ -n "$(menu_window)" ]; }
    no_menu() { [ -z "$(menu_window)" ]; }
    # choose_item DX DY: clicks the open menu DX, DY from its top left until it closes. A menu takes
    # no choice in its first quarter second.
    choose_item() {
        eval "$(xdotool getwindowgeometry --shell "$(menu_window)" | sed "s/^/M/")"
        retry_until 11 2 "sleep 0.3; xdotool mousemove $(( MX + $1 )) $(( MY + $2 )) click 1" no_menu
    }
    window_named() { xdotool search --onlyvisible --name "^$1$" 2>/dev/null | head -n 1; }
    shown() { [ -n "$(window_named "$1")" ]; }
    focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$(window_named "$1")" ]; }
    gone() { [ -z "$(window_named "$1")" ]; }
    failed=0
    fail() {
        echo "$1"
        [ $failed = 0 ] && import -window root "$shots/first-failure.png"
        failed=1
    }
    # overlay WHAT X Y CLOSEX CLOSEY BASE AREA: a click at X, Y opens an overlay over AREA, which
    # looked like the grab BASE before; a click at CLOSEX, CLOSEY closes it and AREA looks as before.
    overlay() {
        local what="$1" x="$2" y="$3" cx="$4" cy="$5" base="$6"; shift 6
        click "$x" "$y"
        if wait_until 15 area_differs "$base" "$@"; then
            click "$cx" "$cy"; rest
            wait_until 15 area_back "$base" "$@" || fail "$context: $what did not close cleanly"
        else
            fail "$context: $what did not open"
        fi
        rest
    }
    # menu WHAT X Y BASE: a click at X, Y opens a menu; a click beside it closes it and the window
    # under it looks like the grab BASE again. A menu that stays open after the click beside it is
    # clicked beside again: on a busy machine the click can come before the menu takes input.
    menu() {
        click "$2" "$3"
        if wait_until 15 menu_open; then
            retry_until 15 5 "rest; xdotool click 1" no_menu
            no_menu && wait_until 15 area_back "$4" $menu_area || fail "$context: the $1 menu left something behind"
        else
            fail "$context: the $1 menu did not open"
        fi
        rest
    }
    # settle NAME AREA: grabs the area until two grabs in a row agree.
    settle() { grab "$@"; wait_until 15 area_back "$@" || grab "$@"; }
    # The areas with nothing open, the kick selected and the pointer at rest.
    grab_baselines() {
        kick; sounds; rest
        settle texture $texture_area; settle browser $browser_area; settle kit-menu $menu_area
        sequencer; rest
        settle sequence-menu $menu_area
        sounds; rest
    }
    everything_opens() {
        kick; sounds; rest
        overlay "the texture browser" 210 551 88 259 texture $texture_area
        for field in "patch 324" "kit 565" "drum 731" "sequence 897"; do
            set -- $field
            overlay "the preset browser from the $1 field" "$2" 26 68 25 browser $browser_area
        done
        menu "kit LOAD" 1035 199 kit-menu
        menu "kit SAVE" 1084 199 kit-menu
        sequencer; rest
        menu "sequence LOAD" 1035 199 sequence-menu
        menu "sequence SAVE" 1084 199 sequence-menu
        sounds
    }
    # The library controls answer once the first scan is in: the strip opens the preset browser.
    library_ready() { click 324 26; wait_until 2 area_differs browser $browser_area; }
    wait_for_library() {
        wait_until 60 library_ready || { fail "the strip never opened the preset browser"; return 1; }
        click 68 25; rest; wait_until 15 area_back browser $browser_area
    }
    # close_by_key TITLE KEY: waits for the window, gives it the key until it goes.
    close_by_key() {
        wait_until 20 shown "$1" || { fail "$context: no window \"$1\""; return 1; }
        wait_until 10 focused "$1"
        retry_until 12 4 "xdotool key $2" gone "$1" && return 0
        fail "$context: \"$1\" did not close"
    }
    options_item() {
        xdotool mousemove $(( WX + 30 )) $(( WY + 13 )) click 1
        wait_until 15 menu_open || { fail "$context: no OPTIONS menu"; return 1; }
        choose_item 84 "$1" || { fail "$context: the OPTIONS menu took no choice"; return 1; }
    }
    # export_choice TITLE BUTTON...: EXPORT, then the button at x BUTTON of each prompt once the prompt
    # shows its own message, until the chooser TITLE shows. A click on a prompt that came before the
    # window took it is tried again; a prompt left open closes on a click outside its panel.
    message_area="345 352 400 16"
    export_choice() {
        local title="$1" attempt button ok; shift
        sequencer; rest
        for attempt in 1 2 3; do
            grab message $message_area
            click 980 199
            ok=1
            for button in "$@"; do
                wait_until 10 eval "! area_back message $message_area" || { ok=0; break; }
                grab message $message_area
                click "$button" 405
            done
            [ $ok = 1 ] && wait_until 15 shown "$title" && return 0
            click 68 25; rest
        done
        fail "$context: no chooser \"$title\""
        return 1
    }
'

# First run: two factory patches from the strip arrow, the second saved as a user patch; the
# application saves the session as it quits.
with_app_window "$app" "$probes"'
    context="first run"
    kick; sounds; rest
    settle browser $browser_area
    wait_for_library || exit 1
    # Each step of the strip arrow names another patch in its field.
    for step in 1 2; do
        settle patch-field $patch_area
        click 469 26; rest
        wait_until 15 area_differs patch-field $patch_area || { echo "the strip arrow loaded no factory patch"; exit 1; }
    done
    click 1084 199
    wait_until 15 menu_open && choose_item 52 92 || { echo "no SAVE PATCH from the SAVE menu"; exit 1; }
    close_by_key "Save Preset As" Return
    quit_by_close_button
    exit $failed
' "$probe" "$shots" || exit 1
ls "$XDG_CONFIG_HOME/Quillow Audio/TAMZO/Presets/User/"*.tamzopreset >/dev/null 2>&1 || { echo "the first run saved no patch"; exit 1; }
# The texture the alert comes from: a RIFF header and nothing a reader can use.
mkdir -p "$XDG_CONFIG_HOME/Quillow Audio/TAMZO/Textures"
printf 'RIFF\020\000\000\000WAVEjunkjunk' > "$XDG_CONFIG_HOME/Quillow Audio/TAMZO/Textures/unreadable.wav"

with_app_window "$app" "$probes"'
    # The library controls answer once the first scan is in.
    context="the start"
    grab_baselines
    wait_for_library
    everything_opens

    context="Audio/MIDI Settings"
    options_item 11 && close_by_key "Audio/MIDI Settings" Escape
    kick; everything_opens
    context="Save current state"
    options_item 46 && close_by_key "Save current state" Escape
    kick; everything_opens
    context="Load a saved state"
    options_item 66 && close_by_key "Load a saved state" Escape
    kick; everything_opens
    context="the MIDI export chooser"
    export_choice "EXPORT TAMZO MIDI" 734 && close_by_key "EXPORT TAMZO MIDI" Escape
    kick; everything_opens
    context="the audio export chooser"
    export_choice "EXPORT TAMZO AUDIO" 646 613 && close_by_key "EXPORT TAMZO AUDIO" Escape
    kick; everything_opens
    context="the stems export chooser"
    export_choice "EXPORT TAMZO STEMS" 646 718 && close_by_key "EXPORT TAMZO STEMS" Escape
    kick; everything_opens
    # The one texture, a file that cannot be read, loaded from the LOAD zone of its row (shown
    # when the pointer is over it) in the texture browser: an alert says so.
    context="an alert"
    kick; sounds; rest
    click 210 551
    if wait_until 15 area_differs texture $texture_area; then
        retry_until 30 10 "at 539 439; sleep 0.3; xdotool click 1" shown "TEXTURE LOAD FAILED"
        close_by_key "TEXTURE LOAD FAILED" Return
        click 88 259; rest
        wait_until 15 area_back texture $texture_area || fail "$context: the texture browser did not close"
    else
        fail "$context: the texture browser did not open"
    fi
    kick; everything_opens
    # SAVE SEQUENCE chosen from the menu: the window under the menu is painted again.
    context="a chosen menu item"
    sequencer; rest
    click 1084 199
    if wait_until 8 menu_open && choose_item 66 25; then
        wait_until 4 area_back sequence-menu $menu_area || fail "the SAVE menu stayed on the window after SAVE SEQUENCE"
    else
        fail "no SAVE menu for SAVE SEQUENCE"
    fi

    [ $failed = 0 ] && echo "after each dialog and chooser every browser and menu opens and closes cleanly"
    exit $failed
' "$probe" "$shots" || exit 1
