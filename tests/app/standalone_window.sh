#!/usr/bin/env bash
# Starts the standalone application and checks that the TAMZO window shows the editor at its fixed
# size. Leaves a screenshot beside the build.
set -u
source "$(dirname "$0")/app_session.sh"
use_temporary_home

with_app_window "$1" '
    import -window root "$1" 2>/dev/null
    geometry=$(xwininfo -id "$win")
    width=$(echo "$geometry" | awk "/Width:/ {print \$2}")
    height=$(echo "$geometry" | awk "/Height:/ {print \$2}")
    echo "window ${width}x${height}"
    [ "$width" -ge 1126 ] && [ "$height" -ge 744 ]
' "$2"
