#!/usr/bin/env bash
# What the idle window costs: the standalone application on a virtual display with no sound card and a
# fresh home, left alone in each view with the transport stopped. For each view it reads the time every
# thread of the process spent on a core (the scheduler's nanosecond count) over a window of seconds and
# prints it as a share of one core, with each thread's share and how often it woke up a second.
#
# Beside it, running all along and measured over the same seconds (a shared machine's load changes
# what a wake-up costs): an empty window of the framework (bench/tamzo_empty_window), the floor any
# window of this framework costs on this display. Each view is also given as a ratio to that floor.
#
# Most of that floor is the framework's own: on Linux a window's repaints go out from a timer at the
# display's refresh rate (100 Hz where the display names none, as this virtual one), which runs for as
# long as the window lives, whether anything is to be painted or not. Each tick wakes the framework's
# timer thread and posts a message to the message thread.
#
#   bench/idle_window_cpu.sh build/TAMZO_artefacts/Release/Standalone/TAMZO [seconds per view, default 20]
#
# The empty window is looked for in the same build (build/bench/tamzo_empty_window) or given as
# TAMZO_EMPTY_WINDOW. Takes a few minutes; it is a measurement, not a test.
set -u
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../tests/app/app_session.sh"
app="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
seconds="${2:-20}"
floor="${TAMZO_EMPTY_WINDOW:-$(dirname "$app")/../../../bench/tamzo_empty_window}"
[ -x "$floor" ] || floor=""
use_temporary_home

with_app_window "$app" '
    seconds="$1"; floor="$2"
    editor_origin
    rest() { xdotool mousemove $(( ox + 68 )) $(( oy + 25 )); }
    at() { xdotool mousemove $(( ox + $1 )) $(( oy + $2 )) click 1; rest; }

    # Nanoseconds on a core and voluntary context switches (the thread went to sleep and was woken)
    # of every thread of process $1, one line each: id, name, nanoseconds, switches.
    threads() {
        local task
        for task in /proc/$1/task/*; do
            [ -r "$task/schedstat" ] || continue
            printf "%s %s %s %s\n" "${task##*/}" "$(tr " " _ < "$task/comm")" \
                "$(cut -d" " -f1 "$task/schedstat")" \
                "$(awk "/^voluntary_ctxt_switches/ { print \$2 }" "$task/status")"
        done 2>/dev/null
    }

    # ns_total PID: the nanoseconds on a core of all threads of process PID.
    ns_total() { threads "$1" | awk "{ total += \$3 } END { printf \"%.0f\", total }"; }

    # measure VIEW: what the application used over the window, with its threads and the messages
    # posted to its message thread a second, and what the empty window used over the same seconds.
    measure() {
        local view="$1" before after floor_before=0 floor_after=0
        # Let the click, its repaints and any animation it started finish first.
        sleep 3
        [ -n "$floor_pid" ] && floor_before=$(ns_total "$floor_pid")
        before="$(threads "$pid")"
        sleep "$seconds"
        after="$(threads "$pid")"
        [ -n "$floor_pid" ] && floor_after=$(ns_total "$floor_pid")
        printf "%s\n--\n%s\n" "$before" "$after" | awk -v s="$seconds" -v view="$view" \
            -v floor=$(( floor_after - floor_before )) -v has_floor="${floor_pid:+1}" "
            /^--/ { second = 1; next }
            ! second { ns[\$1] = \$3; wakes[\$1] = \$4; next }
            {
                d = \$3 - ns[\$1]; w = \$4 - wakes[\$1]; total += d
                if (d > 0) lines[++n] = sprintf(\"    %-16s %.4f   %6.1f wake-ups a second\", \$2, d / 1e9 / s, w / s)
            }
            END {
                printf \"%-10s %.4f of a core over %d s\", view, total / 1e9 / s, s
                if (has_floor && floor > 0)
                    printf \"   (empty window %.4f: %.2f times it)\", floor / 1e9 / s, total / floor
                over = total / 1e9 / s > 0.01
                print (over ? \"   above the goal of 0.01\" : \"\")
                for (i = 1; i <= n; ++i) print lines[i]
            }"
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

    # The empty window goes to the far corner of the display, where it covers nothing of ours.
    floor_pid=""
    if [ -n "$floor" ]; then
        "$floor" >/dev/null 2>&1 &
        floor_pid=$!
        for i in $(seq 1 50); do
            floor_win=$(xdotool search --name "^TAMZO floor$" 2>/dev/null | head -n 1)
            [ -n "$floor_win" ] && break
            sleep 0.2
        done
        [ -n "$floor_win" ] && xdotool windowmove "$floor_win" 1590 990
    fi

    rest
    measure SOUNDS
    at 224 199              # the SEQUENCER tab
    measure SEQUENCER
    at 324 26               # the patch field opens the preset browser
    measure PRESETS
    at 68 25                # the TAMZO lettering closes it
    at 100 199              # the SOUNDS tab
    at 65 80                # the kick pad, whose texture LOAD button opens the texture browser
    at 210 551
    measure TEXTURES
    at 88 259               # a section title closes it
    measure SOUNDS
    [ -n "$floor_pid" ] && kill "$floor_pid" 2>/dev/null
' "$seconds" "$floor"
