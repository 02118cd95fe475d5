#!/usr/bin/env bash
# The header strip in the real window once the first library scan has come in, the pointer away from
# it: the patch field's two arrow boxes in their idle grey and the dividers that lead the drum and
# sequence fields, where the editor's layout puts them (strip at 264, 10, 718 x 32). Leaves its
# screenshot beside the build.
set -u
source "$(dirname "$0")/app_session.sh"
app="$1"
shot="$2"
use_temporary_home

with_app_window "$app" '
    shot="$1"
    editor_origin
    xdotool mousemove 1595 995
    sleep 2
    import -window root "$shot"

    # Editor coordinates: the arrow boxes are 16 x 16 at (443, 18) and (461, 18), icons in their middle;
    # the dividers are the first columns of the drum field (651) and the sequence field (817).
    failed=0
    check() {
        local got
        got=$(pixel "$shot" $(( ox + $2 )) $(( oy + $3 )))
        if [ "$got" != "$4" ]; then echo "$1 at $2,$3 is $got, expected $4"; failed=1; fi
    }
    for y in 20 26 32; do
        check "previous arrow box" 444 $y 2C2C2C
        check "next arrow box" 462 $y 2C2C2C
        check "drum divider" 651 $y 262628
        check "sequence divider" 817 $y 262628
    done
    [ $failed = 0 ] && echo "arrow boxes 2C2C2C and dividers 262628 where the layout puts them"
    exit $failed
' "$shot"
