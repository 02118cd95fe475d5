#!/usr/bin/env bash
# A quit with too little room for the settings file: the earlier file keeps every byte, the window
# says so and stays, the next quit goes; the next start restores the session from the earlier file
# and saves it once there is room. Leftovers of writes stopped part-way are removed at start.
set -u
source "$(dirname "$0")/app_session.sh"
app="$1"
tool="$2"
use_temporary_home
settings="$HOME/.config/TAMZO.settings"

"$tool" write || { echo "could not write the edited session"; exit 1; }
cp "$settings" "$TAMZO_TEST_HOME/earlier.settings"
leftovers=("$HOME/.config/TAMZO_temp3f2a9c01.settings" "$HOME/.config/.TAMZO.settings.0badf00d.tmp")
for leftover in "${leftovers[@]}"; do echo "<PROPERTIES" > "$leftover"; done

# The application on a disk with room for half its settings file: a file-size limit, with the
# signal that would end it ignored, so that a write past the limit fails as on a full disk.
nearly_full="$TAMZO_TEST_HOME/tamzo-nearly-full"
cat > "$nearly_full" <<EOF
#!/usr/bin/env bash
trap '' XFSZ
ulimit -f $(( $(stat -c %s "$settings") / 1024 / 2 ))
exec "$app"
EOF
chmod +x "$nearly_full"

# Close button, then the alert about the session, which the window keeps until it is closed; the
# second close quits.
quit_twice_past_the_alert() {
    local limit
    alert() { xdotool search --onlyvisible --name "^TAMZO settings$" 2>/dev/null | head -n 1; }
    shown() { [ -n "$(alert)" ]; }
    gone() { [ -z "$(alert)" ]; }
    running() { kill -0 $pid 2>/dev/null; }
    stopped() { ! running; }
    eval "$(xdotool getwindowgeometry --shell "$win")"
    # As in quit_by_close_button: a click that came too early is repeated once, ten seconds on.
    for limit in 10 20; do
        xdotool mousemove $((X + WIDTH - 16)) $((Y + 13)) click 1
        wait_until $limit shown && break
    done
    shown || { echo "no message about the unsaved session"; return 1; }
    running || { echo "the application quit without saying the session was not saved"; return 1; }
    wait_until 10 eval '[ "$(xdotool getwindowfocus 2>/dev/null)" = "$(alert)" ]'
    retry_until 12 4 "xdotool key Return" gone || { echo "the message did not close"; return 1; }
    quit_by_close_button
}

with_app_window "$nearly_full" "$(declare -f quit_twice_past_the_alert); quit_twice_past_the_alert" || exit 1
for leftover in "${leftovers[@]}"; do
    [ ! -e "$leftover" ] || { echo "a leftover temporary settings file stays: $leftover"; exit 1; }
done
cmp -s "$settings" "$TAMZO_TEST_HOME/earlier.settings" || { echo "the earlier settings file changed"; exit 1; }
others=$(ls -A "$HOME/.config" | grep -i tamzo | grep -v '^TAMZO.settings$')
[ -z "$others" ] || { echo "files left beside the settings: $others"; exit 1; }

# Room again: the session of the earlier file comes back and is saved by the application itself.
with_app_window "$app" quit_by_close_button || exit 1
"$tool" check || { echo "the session was lost"; exit 1; }
echo "a quit without room kept the earlier settings, and the next start had the session"
