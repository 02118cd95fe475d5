#!/usr/bin/env bash
# The standalone application starts whatever its settings file and its folders hold: an unreadable
# settings file is moved aside next to itself and the app says so once; folders that link back to
# themselves do not stop the start.
set -u
source "$(dirname "$0")/app_session.sh"
app="$1"
failures=0

settings_file() { echo "$HOME/.config/TAMZO.settings"; }

write_settings() {
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="filterState" val="%s"/>\n</PROPERTIES>\n' "$1" \
        > "$(settings_file)"
}

# The window opens; an alert titled "TAMZO settings" is there exactly when one is expected. The
# alert may map a little after the window on a busy machine, so the look lasts up to ten seconds
# when one is expected and a second when none is.
start_and_look() {
    local expect_alert="$1"
    with_app_window "$app" '
        alert_shown() { [ "$(xdotool search --name "^TAMZO settings$" 2>/dev/null | wc -l)" -gt 0 ]; }
        if [ "$1" = yes ]; then
            wait_until 10 alert_shown || { echo "no message about the settings file"; exit 1; }
        else
            ! wait_until 1 alert_shown || { echo "an unexpected message about the settings file"; exit 1; }
        fi
    ' "$expect_alert"
}

run_case() {
    local name="$1" make="$2" kept_test="$3"
    (
        use_temporary_home
        mkdir -p "$HOME/.config"
        eval "$make"
        start_and_look yes || exit 1
        aside="$(settings_file).unreadable"
        [ -e "$aside" ] || [ -L "$aside" ] || { echo "the unreadable file was not kept"; exit 1; }
        test "$kept_test" "$aside" || { echo "the kept file is not the original"; exit 1; }
        [ -f "$(settings_file)" ] || { echo "no fresh settings file after the start"; exit 1; }
        # The next start reads the fresh file and says nothing.
        start_and_look no || exit 1
    ) && echo "ok: $name" || { echo "FAILED: $name"; return 1; }
}

run_case "negative session size" 'write_settings "-5.AAAAAAAA"' -f || failures=$((failures + 1))
run_case "session size of 2^31" 'write_settings "2147483648.AAAAAAAA"' -f || failures=$((failures + 1))
run_case "session size beyond its text" 'write_settings "100000.AAAAAAAA"' -f || failures=$((failures + 1))
# Numbers the framework would take seconds over, or overflow on: the file goes aside before it reads them.
write_values() {
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n%s\n</PROPERTIES>\n' "$1" > "$(settings_file)"
}
run_case "channel mask of a million digits" \
    'write_values "<VALUE name=\"audioSetup\"><DEVICESETUP audioDeviceOutChans=\"$(head -c 1000000 /dev/zero | tr "\0" 1)\"/></VALUE>"' -f \
    || failures=$((failures + 1))
run_case "window far off any screen" 'write_values "<VALUE name=\"windowX\" val=\"2147483000\"/>"' -f || failures=$((failures + 1))
run_case "FIFO" 'mkfifo "$(settings_file)"' -p || failures=$((failures + 1))
run_case "directory" 'mkdir "$(settings_file)"' -d || failures=$((failures + 1))
run_case "not a settings document" 'head -c 4096 /dev/urandom > "$(settings_file)"' -f || failures=$((failures + 1))

# A readable file is left where it is, and its session is used.
(
    use_temporary_home
    mkdir -p "$HOME/.config"
    write_settings "4.AAAAAA=="
    start_and_look no || exit 1
    [ ! -e "$(settings_file).unreadable" ] || { echo "a readable file was moved"; exit 1; }
) && echo "ok: readable settings" || { echo "FAILED: readable settings"; failures=$((failures + 1)); }

# Preset folders that link back to themselves: the start lists them once and goes on.
(
    use_temporary_home
    host="$HOME/Library/Audio/Presets/Quillow Audio/TAMZO"
    patches="$HOME/.config/Quillow Audio/TAMZO/Presets/User"
    mkdir -p "$host" "$patches"
    ln -s . "$host/here"
    ln -s . "$host/again"
    ln -s .. "$patches/up"
    ln -s . "$patches/here"
    start_and_look no || exit 1
) && echo "ok: folders linking to themselves" || { echo "FAILED: folders linking to themselves"; failures=$((failures + 1)); }

[ "$failures" -eq 0 ]
