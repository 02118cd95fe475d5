#!/usr/bin/env bash
# The test runner's GUI tests started from a desktop: a display where a window manager runs and the
# window of another program holds the keyboard. The tests that hold keys, click, move the pointer or
# the focus, pretend a window manager or show windows must pass there, on a display of their own,
# and leave the desktop as it was: the same root properties, the focus still on the other program,
# not one key reaching it, the focus never taken from it, and no window mapped.
#
#   tests/app/gui_tests_on_a_desktop.sh build/tests/tamzo_tests
set -u
source "$(dirname "$0")/app_session.sh"
tests="$1"
use_temporary_home
# Only the default counts here: a display chosen for debugging would be this desktop by intent.
unset TAMZO_TESTS_USE_DISPLAY

filter="GuiShowingWindow.*:GuiDisplayKeyboard.*:GuiKeyboardFocus.*:GuiQueuedWindowEvents.*:GuiMenusWithTheForegroundLost.*"
filter+=":GuiEditorRefresh.SpaceStartsAndStopsTheSequencerOnlyWhenNothingIsInTheWay"
filter+=":GuiEditorRefresh.TheEditorTakesAFreeFocusAndLeavesAnotherWindowsField"
# A renamed test would quietly drop out of the filter.
for pattern in ${filter//:/ }; do
    "$tests" --gtest_filter="$pattern" --gtest_list_tests | grep -q "^  " || { echo "no test matches $pattern"; exit 1; }
done
listed=$("$tests" --gtest_filter="$filter" --gtest_list_tests | grep -c "^  ")

desktop() {
    local log="$TAMZO_TEST_HOME" watcher program other failed=0
    # Every window mapped on the screen while it watches, the window manager's frames included. It
    # listens once it hears a change of the root's properties, which says nothing before it selects them.
    xev -root -event substructure -event property > "$log/mapped" 2>&1 &
    watcher=$!
    watching() {
        xprop -root -f _TAMZO_DESKTOP_WATCHED 8s -set _TAMZO_DESKTOP_WATCHED yes
        grep -q "^PropertyNotify event" "$log/mapped"
    }
    if ! wait_until 10 watching; then
        echo "the watcher of the desktop did not start"
        kill "$watcher"
        return 1
    fi
    xev -name "another program" -geometry 300x200+100+100 > "$log/program" 2>&1 &
    program=$!

    other=""
    focused() {
        other=$(xdotool search --name "^another program$" 2>/dev/null | head -n 1)
        [ -n "$other" ] && [ "$(xdotool getwindowfocus 2>/dev/null)" = "$other" ]
    }
    # A key typed into it shows that its log counts what reaches it.
    typed() { grep -q "^KeyRelease event" "$log/program"; }
    if ! wait_until 20 focused; then
        echo "the other program's window did not take the focus"
        failed=1
    elif ! wait_until 10 grep -q "^MapNotify event" "$log/mapped"; then
        echo "the watcher saw no window mapped"
        failed=1
    elif ! { xdotool key x && wait_until 10 typed; }; then
        echo "a key typed into the other program did not reach its log"
        failed=1
    fi

    if [ $failed = 0 ]; then
        xprop -root > "$log/root-before"
        local maps keys focus_lost
        maps=$(grep -c "^MapNotify event" "$log/mapped")
        keys=$(grep -cE "^Key(Press|Release) event" "$log/program")
        # A focus that only follows the pointer across windows is no move of it.
        focus_lost() { grep -A1 "^FocusOut event" "$log/program" | grep -c "mode NotifyNormal, detail Notify[^P]"; }
        focus_lost=$(focus_lost)

        # As ctest runs the runner.
        TAMZO_TEST_RUN=1 "$tests" --gtest_filter="$filter" > "$log/run" 2>&1
        local status=$?
        local ran
        ran=$(sed -n 's/^\[==========\] \([0-9]*\) tests\{0,1\} from .* ran\..*/\1/p' "$log/run")
        if [ $status != 0 ]; then
            echo "the GUI tests failed on a desktop:"
            grep -E "^\[  FAILED  \]|Failure" "$log/run" | head -n 40
            failed=1
        elif [ "${ran:-0}" != "$listed" ]; then
            echo "${ran:-no} of the $listed GUI tests ran"
            cat "$log/run"
            failed=1
        fi

        xprop -root > "$log/root-after"
        if ! cmp -s "$log/root-before" "$log/root-after"; then
            echo "the desktop's root properties changed:"
            diff "$log/root-before" "$log/root-after"
            failed=1
        fi
        if [ "$(xdotool getwindowfocus 2>/dev/null)" != "$other" ]; then
            echo "the focus left the other program's window"
            failed=1
        fi
        if [ "$(focus_lost)" != "$focus_lost" ]; then
            echo "the focus was taken from the other program (focus-outs: $(( $(focus_lost) - focus_lost )))"
            failed=1
        fi
        local reached=$(( $(grep -cE "^Key(Press|Release) event" "$log/program") - keys ))
        if [ $reached != 0 ]; then
            echo "$reached key presses and releases reached the other program"
            failed=1
        fi
        local mapped=$(( $(grep -c "^MapNotify event" "$log/mapped") - maps ))
        if [ $mapped != 0 ]; then
            echo "$mapped windows were mapped on the desktop"
            failed=1
        fi
        [ $failed = 0 ] && echo "$ran GUI tests passed and the desktop is as it was"
    fi

    kill "$program" "$watcher" 2>/dev/null
    wait "$program" "$watcher" 2>/dev/null
    return $failed
}

on_own_display with_window_manager desktop
