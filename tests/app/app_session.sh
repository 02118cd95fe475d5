# Shared by the application tests (sourced): a temporary home, and the standalone application on a
# virtual display with no sound card.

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
# focus. Openbox is ready once it names itself on the root window.
with_window_manager() {
    local manager status
    openbox --sm-disable >/dev/null 2>&1 &
    manager=$!
    for i in $(seq 1 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
        kill -0 "$manager" 2>/dev/null || break
        sleep 0.1
    done
    if ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; then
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
# editor_origin and quit_by_close_button (below).
with_app_window() {
    local app="$1" action="$2"
    shift 2
    on_own_display bash -c '
        app="$1"; action="$2"; shift 2
        "$app" >/dev/null 2>&1 &
        pid=$!
        win=""
        for i in $(seq 1 100); do
            win=$(xdotool search --name "^TAMZO$" 2>/dev/null | head -n 1)
            [ -n "$win" ] && break
            sleep 0.2
        done
        if [ -z "$win" ]; then echo "no TAMZO window appeared"; kill $pid 2>/dev/null; exit 1; fi
        # The window is named before the editor gives it its size; on a busy machine that takes a
        # while, and a click aimed by the early geometry misses. The wrapper may also replace the
        # first window it named, so the newest one is looked up again each time.
        for i in $(seq 1 100); do
            newest=$(xdotool search --name "^TAMZO$" 2>/dev/null | tail -n 1)
            [ -n "$newest" ] && win="$newest"
            width=$(xdotool getwindowgeometry --shell "$win" 2>/dev/null | sed -n "s/^WIDTH=//p")
            [ "${width:-0}" -ge 1126 ] && break
            sleep 0.2
        done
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
            eval "$(xdotool getwindowgeometry --shell "$win")"
            for attempt in 1 2; do
                xdotool mousemove $((X + WIDTH - 16)) $((Y + 13)) click 1
                for i in $(seq 1 $((attempt * 50))); do
                    kill -0 $pid 2>/dev/null || return 0
                    sleep 0.2
                done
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
