#!/usr/bin/env bash
# The SEQUENCER view in the real window: the standalone application on a virtual display, switched to
# the sequencer, the pattern cleared with the editor's CLEAR button; then the grid's cells are read
# off screenshots in each edit mode and after a click on a cell. Leaves its screenshots beside the build.
set -u
source "$(dirname "$0")/app_session.sh"
app="$1"
shots="$2"
use_temporary_home

with_app_window "$app" '
    shots="$1"
    editor_origin
    at() { xdotool mousemove $(( ox + $1 )) $(( oy + $2 )) click 1; sleep 0.4; }

    # The grid sits at (142, 366) in the editor, 762 x 324, 16 columns: cells of 43 x 32 at these
    # offsets (2 + 47.375 c + 2 and 2 + 35.56 l + 2, halves to even).
    columns=(4 51 99 146 194 241 288 336 383 430 478 525 572 620 667 715)
    rows=(4 40 75 111 146 182 217 253 288)
    cell_x() { echo $(( 142 + ${columns[$1]} + ${2:-21} )); }
    cell_y() { echo $(( 366 + ${rows[$1]} + ${2:-16} )); }
    cell_at() { pixel "$1" $(( ox + $(cell_x "$3" "${5:-21}") )) $(( oy + $(cell_y "$2" "${4:-16}") )); }

    # A busy machine may take a while to paint: look again for ten seconds before failing.
    cell_shows() {
        import -window root "$shots-$name.png"
        colour=$(cell_at "$shots-$name.png" "$lane" "$column" "$dy")
        [ "$colour" = "$wanted" ]
    }
    expect_cell() {
        local name="$1" lane="$2" column="$3" dy="$4" wanted="$5" colour=""
        wait_until 10 cell_shows && return 0
        echo "$name: lane $lane column $column (dy $dy) shows $colour, not $wanted"
        return 1
    }

    failed=0
    at 245 196                      # SEQUENCER
    at 924 196                      # CLEAR
    expect_cell velocity 3 5 16 101010 || failed=1
    expect_cell velocity 8 15 16 101010 || failed=1

    at 390 289                      # PITCH
    expect_cell pitch 3 5 3 151515 || failed=1
    expect_cell pitch 3 5 28 101010 || failed=1
    at $(cell_x 6) $(cell_y 1)      # a step on at pitch 0.5
    expect_cell pitch-step 1 6 26 857730 || failed=1

    at 455 289                      # ROLL
    expect_cell roll 1 6 16 A5676D || failed=1
    [ $failed = 0 ] && echo "cells, pitch and roll colours in place"
    exit $failed
' "$shots"
