#!/usr/bin/env bash
# Start, quit, start, quit: the standalone application keeps an edited session across restarts
# through the state blob the wrapper stores in its settings file.
set -u
source "$(dirname "$0")/app_session.sh"
app="$1"
tool="$2"
use_temporary_home

"$tool" write || { echo "could not write the edited session"; exit 1; }

for round in 1 2; do
    with_app_window "$app" quit_by_close_button || exit 1
    "$tool" check || { echo "session lost after start $round"; exit 1; }
done
echo "session kept across two starts"
