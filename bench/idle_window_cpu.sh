#!/usr/bin/env bash
# What the idle window costs: the standalone application on a virtual display with no sound card and a
# fresh home, left alone in each view with the transport stopped. For each view it reads the process's
# user and system time from /proc over a window of seconds and prints it as a share of one core, with
# the threads that used most of it.
#
#   bench/idle_window_cpu.sh build/TAMZO_artefacts/Release/Standalone/TAMZO [seconds per view, default 20]
#
# Takes a minute or more; it is a measurement, not a test.
set -u
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../tests/app/app_session.sh"
app="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
seconds="${2:-20}"
use_temporary_home

with_app_window "$app" '
    seconds="$1"
    ticks_per_second=$(getconf CLK_TCK)
    editor_origin
    at() { xdotool mousemove $(( ox + $1 )) $(( oy + $2 )) click 1; }

    # utime + stime of the whole process (every thread, living or gone), in clock ticks.
    process_ticks() { awk "{ print \$14 + \$15 }" "/proc/$pid/stat"; }
    # The ticks of every thread into the named associative array, by thread id, and the names into names.
    declare -A names
    thread_ticks() {
        local -n into="$1"
        local task line rest
        for task in /proc/$pid/task/*; do
            read -r line < "$task/stat" 2>/dev/null || continue
            names[${task##*/}]="$(cat "$task/comm" 2>/dev/null)"
            rest="${line##*) }"
            into[${task##*/}]=$(echo "$rest" | awk "{ print \$12 + \$13 }")
        done
    }

    measure() {
        local view="$1" tid
        # Let the click, its repaints and any animation it started finish first.
        sleep 3
        declare -A before_threads=() after_threads=()
        thread_ticks before_threads
        local before; before=$(process_ticks)
        sleep "$seconds"
        local after; after=$(process_ticks)
        thread_ticks after_threads
        awk -v view="$view" -v d=$(( after - before )) -v hz="$ticks_per_second" -v s="$seconds" \
            "BEGIN { printf \"%-10s %.4f of a core (%d ticks of 1/%d s over %d s)\n\", view, d / hz / s, d, hz, s }"
        # The threads that used any of it.
        for tid in "${!after_threads[@]}"; do
            local d=$(( ${after_threads[$tid]} - ${before_threads[$tid]:-0} ))
            [ "$d" -gt 0 ] && awk -v n="${names[$tid]}" -v d="$d" -v hz="$ticks_per_second" -v s="$seconds" \
                "BEGIN { printf \"    %-16s %.4f\n\", n, d / hz / s }"
        done | sort -k2,2 -g -r
        # Where a tracer may attach: how often a message was posted to the message thread, the wake-up
        # the timers cost (the repaint pump of the window system included).
        if command -v strace >/dev/null 2>&1; then
            local trace; trace="$(mktemp)"
            timeout 5 strace -f -qq -e trace=write -p "$pid" -o "$trace" >/dev/null 2>&1
            [ -s "$trace" ] && awk -v n="$(grep -c "\\\\377\", 1)" "$trace")" \
                "BEGIN { printf \"    %.1f messages posted a second\n\", n / 5 }"
            rm -f "$trace"
        fi
    }

    measure SOUNDS
    at 245 196              # SEQUENCER
    measure SEQUENCER
    at 88 196               # SOUNDS again: what the first view costs after a round trip
    measure SOUNDS
' "$seconds"
