#!/usr/bin/env bash
# The space bar in the real window, before any click: the standalone application on a virtual display,
# with a default ALSA output that works without a sound card (a null device whose sound the test
# hears through a pipe, read at a sound card's pace). Once the window is up, painted and has the
# display's focus, and the output it opened by itself has played silence for a while, a first space
# must start the sequencer (sound follows) and a second one stop it (a second of silence follows; the
# pattern a fresh home starts with sounds at least every quarter of a second while it plays).
# Four sessions in two homes: a fresh home and a restart, each with and without a window manager.
set -u
source "$(dirname "$0")/app_session.sh"
app="$1"
listener="$(cd "$(dirname "$0")" && pwd)/output_listener.py"
use_temporary_home

# wait_until SECONDS COMMAND...: tries the command every 0.2 s until it succeeds; fails after SECONDS.
wait_until() {
    local limit=$(( $1 * 5 ))
    shift
    for i in $(seq 1 $limit); do
        "$@" && return 0
        sleep 0.2
    done
    return 1
}

# What the window shows and holds, set by window_is_ready: the newest TAMZO window, up at its full
# size, with the display's focus, and its editor painted (not one colour).
window_is_ready() {
    win=$(xdotool search --name "^TAMZO$" 2>/dev/null | tail -n 1)
    [ -n "$win" ] || return 1
    eval "$(xdotool getwindowgeometry --shell "$win" 2>/dev/null)" || return 1
    [ "${WIDTH:-0}" -ge 1126 ] && [ "${HEIGHT:-0}" -ge 744 ] || return 1
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$win" ] || return 1
    local border=$(( (WIDTH - 1126) / 2 ))
    local spread
    spread=$(import -window root -crop "1126x744+$(( X + border ))+$(( Y + HEIGHT - 744 - border ))" +repage \
                 -format "%[fx:round(standard_deviation*1000)]" info: 2>/dev/null) || return 1
    [ "${spread:-0}" -gt 20 ]
}

# heard_since OFFSET PATTERN: whether what the listener heard after OFFSET blocks matches PATTERN.
heard_since() { tail -c +$(( $1 + 1 )) "$heard" | grep -qE "$2"; }
blocks_heard() { wc -c < "$heard"; }
output_is_open() { [ "$(blocks_heard)" -ge 10 ]; }

# session NAME: one start of the application in the current home, space pressed twice, then a quit by
# the window's close button, so that the next session in this home is a restart.
session() {
    local name="$1" pid listening failed=0 before
    heard="$HOME/heard-$name"
    : > "$heard"
    python3 "$listener" "$HOME/played" "$heard" &
    listening=$!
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
    else
        before=$(blocks_heard)
        xdotool key space
        if ! wait_until 20 heard_since "$before" s; then
            echo "$name: the first space did not start the sequencer: $(cat "$heard")"
            failed=1
        else
            before=$(blocks_heard)
            xdotool key space
            if ! wait_until 20 heard_since "$before" '\.{20}'; then
                echo "$name: the second space did not stop the sequencer: $(cat "$heard")"
                failed=1
            fi
        fi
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

# A home of its own for each pair of sessions: its ALSA default plays into the pipe.
in_new_home() {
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

failed=0
in_new_home first-with-window-manager
on_own_display with_window_manager session fresh-with-window-manager || failed=1
on_own_display session restart-without-window-manager || failed=1
in_new_home first-without-window-manager
on_own_display session fresh-without-window-manager || failed=1
on_own_display with_window_manager session restart-with-window-manager || failed=1
exit $failed
