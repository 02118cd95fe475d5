#!/usr/bin/env bash
# The test runner's GUI tests on a display named for them with TAMZO_TESTS_USE_DISPLAY, as a developer
# names one to watch them: a bare virtual display of the server's default size, with no window
# manager, which resets each time its last client leaves, so that each test process meets it new.
# The tests that show windows, set their properties, hold keys and move the focus pass there, one
# process a suite. A display that cannot be opened ends the run at once, with one line that names
# the variable and the display.
#
#   tests/app/gui_tests_on_a_chosen_display.sh build/tests/tamzo_tests
set -u
source "$(dirname "$0")/app_session.sh"
tests="$1"
use_temporary_home

suites=(GuiShowingWindow GuiDisplayKeyboard GuiKeyboardFocus)

folder="$TAMZO_TEST_HOME/display"
mkdir -p "$folder"
mkfifo "$folder/number"
Xvfb -displayfd 3 -nolisten tcp 3>"$folder/number" >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$TAMZO_TEST_HOME"' EXIT
read -r number < "$folder/number"
[ -n "$number" ] || { echo "no virtual display started"; exit 1; }

failed=0
for suite in "${suites[@]}"; do
    log="$folder/$suite.log"
    TAMZO_TESTS_USE_DISPLAY=":$number" "$tests" --gtest_filter="$suite.*" > "$log" 2>&1
    status=$?
    ran=$(grep -c "^\[       OK \]" "$log")
    if [ "$status" != 0 ] || [ "$ran" = 0 ]; then
        echo "$suite on the chosen display: exit status $status, $ran passed"
        tail -20 "$log"
        failed=1
    else
        echo "$suite on the chosen display: $ran passed"
    fi
done

# A display number that no server holds, and far above those taken by the servers that tests beside
# this one start meanwhile: each takes the lowest number free at that moment.
missing=50000
while [ -e "/tmp/.X11-unix/X$missing" ] || [ -e "/tmp/.X$missing-lock" ]; do missing=$(( missing + 1 )); done
log="$folder/missing.log"
TAMZO_TESTS_USE_DISPLAY=":$missing" timeout 60 "$tests" --gtest_filter="${suites[1]}.*" > "$log" 2>&1
status=$?
expected="TAMZO_TESTS_USE_DISPLAY names display \":$missing\", which could not be opened"
if [ "$status" = 0 ] || [ "$status" = 124 ] || ! grep -qxF "$expected" "$log" || grep -q "^\[ RUN" "$log"; then
    echo "a display that cannot be opened: exit status $status, and not the one line expected before any test:"
    cat "$log"
    failed=1
else
    echo "a display that cannot be opened: refused at once"
fi
exit $failed
