#!/usr/bin/env bash
# Start, quit, start, quit: the standalone application keeps an edited session across restarts
# through the state blob the wrapper stores in its settings file.
set -u
app="$1"
tool="$2"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config"
mkdir -p "$XDG_CONFIG_HOME"

"$tool" write || { echo "could not write the edited session"; exit 1; }

run_and_close() {
    xvfb-run -a -s "-screen 0 1600x1000x24" bash -c '
        "$0" >/dev/null 2>&1 &
        pid=$!
        win=""
        for i in $(seq 1 100); do
            win=$(xdotool search --name "^TAMZO$" 2>/dev/null | head -n 1)
            [ -n "$win" ] && break
            sleep 0.2
        done
        [ -n "$win" ] || { echo "no TAMZO window appeared"; kill $pid; exit 1; }
        sleep 1
        eval "$(xdotool getwindowgeometry --shell "$win")"
        # The close button sits at the right end of the title bar that the wrapper draws itself.
        xdotool mousemove $((X + WIDTH - 16)) $((Y + 13)) click 1
        for i in $(seq 1 50); do
            kill -0 $pid 2>/dev/null || exit 0
            sleep 0.2
        done
        echo "the application did not quit"; kill $pid; exit 1
    ' "$app"
}

for round in 1 2; do
    run_and_close || exit 1
    "$tool" check || { echo "session lost after start $round"; exit 1; }
done
echo "session kept across two starts"
