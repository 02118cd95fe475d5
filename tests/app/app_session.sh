# Shared by the application tests (sourced): a temporary home, and the standalone application on a
# virtual display with no sound card.

# The display a test was started from is someone's desktop: only a display of the test's own
# (on_own_display) is ever reached, and anything run outside one finds no display at all. Not
# merely unset: the framework then tries ":0.0", the usual desktop.
export DISPLAY=no-display-for-tests

# The clock's microseconds, for deadlines: a count of tries says nothing of the time they take on a
# busy machine.
now_us() { echo "${EPOCHREALTIME//[.,]/}"; }

# wait_until SECONDS COMMAND...: tries the command every 0.2 s until it succeeds; fails once SECONDS
# have passed (a try under way then is the last).
wait_until() {
    local deadline=$(( $(now_us) + $1 * 1000000 ))
    shift
    while true; do
        "$@" && return 0
        [ "$(now_us)" -lt "$deadline" ] || return 1
        sleep 0.2
    done
}

# retry_until SECONDS EVERY ACTION CHECK...: runs the snippet ACTION, then waits up to EVERY seconds
# for CHECK; acts again while it fails, but starts no new round once SECONDS have passed.
retry_until() {
    local retry_end=$(( $(now_us) + $1 * 1000000 )) retry_every="$2" retry_action="$3"
    shift 3
    while true; do
        eval "$retry_action"
        wait_until "$retry_every" "$@" && return 0
        [ "$(now_us)" -lt "$retry_end" ] || return 1
    done
}

use_temporary_home() {
    TAMZO_TEST_HOME="$(mktemp -d)"
    trap 'rm -rf "$TAMZO_TEST_HOME"' EXIT
    export HOME="$TAMZO_TEST_HOME" XDG_CONFIG_HOME="$TAMZO_TEST_HOME/.config"
    mkdir -p "$XDG_CONFIG_HOME"
}

# beside_design_folder FOLDER APP: prints the path of a link to APP (a copy where no link can be made)
# in FOLDER/app. The application looks for designer files from its own folder upwards, so there it
# finds FOLDER/design/UI.
beside_design_folder() {
    mkdir -p "$1/app" || return 1
    ln -f "$2" "$1/app/" 2>/dev/null || cp "$2" "$1/app/" || return 1
    echo "$1/app/$(basename "$2")"
}

# on_own_display COMMAND [ARGS...]: runs the command on a virtual display of its own. The server picks
# a free display number itself and reports it once it takes connections, so displays started at the
# same moment by tests side by side never coincide, as numbers guessed from lock files can. The
# display ends with the command.
on_own_display() {
    local folder number server status
    folder="$(mktemp -d)"
    mkfifo "$folder/number"
    Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset 3>"$folder/number" >/dev/null 2>&1 &
    server=$!
    read -r number < "$folder/number"
    rm -rf "$folder"
    if [ -z "$number" ]; then
        echo "no virtual display started" >&2
        wait "$server" 2>/dev/null
        return 1
    fi
    DISPLAY=":$number" "$@"
    status=$?
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
    return $status
}

# with_window_manager COMMAND [ARGS...]: runs the command while a window manager (openbox) manages
# the display, as on a desktop: it then decides when a new window is mapped and which one has the
# focus. Openbox is ready once it names itself on the root window (window_manager_named). With
# OPENBOX_CONFIG set, openbox reads that file instead of its usual configuration.
window_manager_named() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }
with_window_manager() {
    local manager status
    openbox --sm-disable ${OPENBOX_CONFIG:+--config-file "$OPENBOX_CONFIG"} >/dev/null 2>&1 &
    manager=$!
    # A manager that has ended will never name itself: no use waiting on.
    wait_until 10 eval 'window_manager_named || ! kill -0 "$manager" 2>/dev/null'
    if ! window_manager_named; then
        echo "no window manager started" >&2
        kill "$manager" 2>/dev/null
        wait "$manager" 2>/dev/null
        return 1
    fi
    "$@"
    status=$?
    kill "$manager" 2>/dev/null
    wait "$manager" 2>/dev/null
    return $status
}

# with_app_window APP ACTION [ARGS...]: starts APP on a virtual display of its own, waits for its TAMZO window
# and runs the bash snippet ACTION with $win (the window) and $pid (the application) set and the
# ARGS as $1, $2, ...; the application is stopped afterwards if it still runs. ACTION may call pixel,
# editor_origin and quit_by_close_button (below), and wait_until and retry_until (above).
with_app_window() {
    local app="$1" action="$2"
    shift 2
    # The snippet runs in a shell of its own, which is given the waits above.
    on_own_display bash -c "$(declare -f now_us wait_until retry_until)"'
        app="$1"; action="$2"; shift 2
        "$app" >/dev/null 2>&1 &
        pid=$!
        win=""
        tamzo_window_named() { win=$(xdotool search --name "^TAMZO$" 2>/dev/null | head -n 1); [ -n "$win" ]; }
        if ! wait_until 20 tamzo_window_named; then echo "no TAMZO window appeared"; kill $pid 2>/dev/null; exit 1; fi
        # The window is named before the editor gives it its size; on a busy machine that takes a
        # while, and a click aimed by the early geometry misses. The wrapper may also replace the
        # first window it named, so the newest one is looked up again each time.
        tamzo_window_sized() {
            newest=$(xdotool search --name "^TAMZO$" 2>/dev/null | tail -n 1)
            [ -n "$newest" ] && win="$newest"
            width=$(xdotool getwindowgeometry --shell "$win" 2>/dev/null | sed -n "s/^WIDTH=//p")
            [ "${width:-0}" -ge 1126 ]
        }
        if ! wait_until 20 tamzo_window_sized; then
            echo "the TAMZO window did not grow to the editor'"'"'s width (${width:-0} px wide)"
            kill $pid 2>/dev/null
            exit 1
        fi
        sleep 1
        # The colour at x, y of a screenshot as RRGGBB.
        pixel() { convert "$1" -format "%[hex:p{$2,$3}]" info: | cut -c1-6; }
        # Sets ox and oy to the editor'"'"'s top left on the screen: JUCE draws the title bar inside the
        # window, above the editor, and a border around both.
        editor_origin() {
            eval "$(xdotool getwindowgeometry --shell "$win")"
            border=$(( (WIDTH - 1126) / 2 ))
            ox=$(( X + border )); oy=$(( Y + HEIGHT - 744 - border ))
        }
        # Quits the application by the close button at the right end of the title bar that the
        # wrapper draws itself. On a busy machine a click can come before the window takes input,
        # so a second click follows after ten seconds; fails when it still runs twenty seconds later.
        quit_by_close_button() {
            local limit
            eval "$(xdotool getwindowgeometry --shell "$win")"
            for limit in 10 20; do
                xdotool mousemove $((X + WIDTH - 16)) $((Y + 13)) click 1
                wait_until $limit eval "! kill -0 $pid 2>/dev/null" && return 0
            done
            echo "the application did not quit"
            return 1
        }
        eval "$action"
        status=$?
        kill $pid 2>/dev/null && wait $pid 2>/dev/null
        exit $status
    ' with_app_window "$app" "$action" "$@"
}

# Sound without a sound card: in_sounding_home NAME makes a home of its own (under the temporary home)
# whose ALSA default output is a null device that also writes what it plays into the pipe
# $HOME/played. start_listener NAME hears that pipe at a sound card's pace (output_listener.py), one
# character per 50 ms in $heard: "s" for sound, "." for silence; $listening is its process.
in_sounding_home() {
    export HOME="$TAMZO_TEST_HOME/$1" XDG_CONFIG_HOME="$TAMZO_TEST_HOME/$1/.config"
    mkdir -p "$XDG_CONFIG_HOME"
    mkfifo "$HOME/played"
    cat > "$HOME/.asoundrc" <<ALSA
pcm.!default {
    type plug
    slave {
        pcm { type file slave.pcm null file "$HOME/played" format raw }
        format S16_LE
        rate 44100
        channels 2
    }
}
ALSA
}
start_listener() {
    heard="$HOME/heard-$1"
    : > "$heard"
    python3 "$(dirname "${BASH_SOURCE[0]}")/output_listener.py" "$HOME/played" "$heard" &
    listening=$!
}
# heard_since OFFSET PATTERN: whether what the listener heard after OFFSET blocks matches PATTERN.
heard_since() { tail -c +$(( $1 + 1 )) "$heard" | grep -qE "$2"; }
blocks_heard() { wc -c < "$heard"; }
output_is_open() { [ "$(blocks_heard)" -ge 10 ]; }
# space_toggles_playback: a space starts the sequencer (sound follows) and a second one stops it (a
# second of silence follows: the pattern a fresh home starts with sounds at least every quarter of a
# second while it plays). Says what failed.
space_toggles_playback() {
    local before
    before=$(blocks_heard)
    xdotool key space
    if ! wait_until 20 heard_since "$before" s; then
        echo "the space did not start the sequencer: $(tail -c 60 "$heard")"
        return 1
    fi
    before=$(blocks_heard)
    xdotool key space
    if ! wait_until 20 heard_since "$before" '\.{20}'; then
        echo "the second space did not stop the sequencer: $(tail -c 60 "$heard")"
        return 1
    fi
}

# window_is_shown: sets win (the newest TAMZO window) and X, Y, WIDTH, HEIGHT; true once it is up at
# its full size with its editor painted (not one colour). window_is_ready: shown, and it has the
# display's focus.
window_is_shown() {
    win=$(xdotool search --name "^TAMZO$" 2>/dev/null | tail -n 1)
    [ -n "$win" ] || return 1
    eval "$(xdotool getwindowgeometry --shell "$win" 2>/dev/null)" || return 1
    [ "${WIDTH:-0}" -ge 1126 ] && [ "${HEIGHT:-0}" -ge 744 ] || return 1
    local border=$(( (WIDTH - 1126) / 2 ))
    local spread
    spread=$(import -window root -crop "1126x744+$(( X + border ))+$(( Y + HEIGHT - 744 - border ))" +repage \
                 -format "%[fx:round(standard_deviation*1000)]" info: 2>/dev/null) || return 1
    [ "${spread:-0}" -gt 20 ]
}
window_is_ready() { window_is_shown && [ "$(xdotool getwindowfocus 2>/dev/null)" = "$win" ]; }
