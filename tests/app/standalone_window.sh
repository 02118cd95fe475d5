#!/usr/bin/env bash
# Starts the standalone application on a virtual display with no sound card and checks that the
# TAMZO window shows the editor at its fixed size. Leaves a screenshot beside the build.
set -u
app="$1"
shot="$2"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT

export HOME="$home" XDG_CONFIG_HOME="$home/.config"
mkdir -p "$XDG_CONFIG_HOME"

xvfb-run -a -s "-screen 0 1600x1000x24" bash -c '
    "$0" >/dev/null 2>&1 &
    pid=$!
    win=""
    for i in $(seq 1 100); do
        win=$(xdotool search --name "^TAMZO$" 2>/dev/null | head -n 1)
        [ -n "$win" ] && break
        sleep 0.2
    done
    if [ -z "$win" ]; then echo "no TAMZO window appeared"; kill $pid; exit 1; fi
    sleep 1
    import -window root "$1" 2>/dev/null
    geometry=$(xwininfo -id "$win")
    kill $pid; wait $pid 2>/dev/null
    width=$(echo "$geometry" | awk "/Width:/ {print \$2}")
    height=$(echo "$geometry" | awk "/Height:/ {print \$2}")
    echo "window ${width}x${height}"
    [ "$width" -ge 1126 ] && [ "$height" -ge 744 ]
' "$app" "$shot"
