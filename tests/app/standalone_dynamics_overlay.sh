#!/usr/bin/env bash
# The kit dynamics overlay in the real window: the standalone application on a virtual display, in the
# SEQUENCER view. With the overlay open, everything outside its panel and the panel's shadow is the
# window as it was under black at alpha 0x33, and the panel's outline is ff2f2f2c; after X the window
# is as it was. Leaves its screenshots beside the build.
set -u
source "$(dirname "$0")/app_session.sh"
app="$1"
shots="$2"
use_temporary_home

with_app_window "$app" '
    shots="$1"
    editor_origin
    away() { xdotool mousemove 1590 990; sleep 0.3; }
    at() { xdotool mousemove $(( ox + $1 )) $(( oy + $2 )) click 1; away; sleep 0.5; }
    # The editor area of a screenshot, as a binary PPM for the comparison below.
    shoot() { import -window root "$shots-$1.png"; convert "$shots-$1.png" -crop "1126x744+$ox+$oy" +repage "$shots-$1.ppm"; }

    at 245 196                      # SEQUENCER
    at 558 287                      # dynamics ON: opens the overlay
    at 766 192                      # X
    sleep 1
    shoot before
    at 514 287                      # OFF, then ON again: the same selector state, the overlay open
    at 558 287
    sleep 1
    shoot open
    at 766 192                      # X
    sleep 1
    shoot after

    python3 - "$shots" <<"PYTHON"
import sys

def load(path):
    data = open(path, "rb").read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[pos + 1:]

shots = sys.argv[1]
w, h, before = load(shots + "-before.ppm")
_, _, opened = load(shots + "-open.ppm")
_, _, after = load(shots + "-after.ppm")
px = lambda img, x, y: img[3 * (y * w + x): 3 * (y * w + x) + 3]

# The panel (328, 169, 470, 405) and its shadow, which reaches 4.5 px out and 5.5 px below.
def in_shadow(x, y):
    return 322 <= x < 804 and 164 <= y < 581

bad = 0
for y in range(h):
    for x in range(w):
        if in_shadow(x, y):
            continue
        for b, o in zip(px(before, x, y), px(opened, x, y)):
            if abs(o - b * (255 - 0x33) / 255) > 2:
                bad += 1
                break
print("pixels outside the panel not darkened by 0x33:", bad)

# The 1 px outline straddles the panel edge: the edge pixel is half outline, half what lies inside.
def outline(edge, inside):
    return [round(2 * sum(px(opened, x, y)[c] for x, y in edge) / len(edge) - sum(px(opened, x, y)[c] for x, y in inside) / len(inside))
            for c in range(3)]

top = outline([(x, 169) for x in range(340, 780)], [(x, 170) for x in range(340, 780)])
left = outline([(328, y) for y in range(200, 540)], [(329, y) for y in range(200, 540)])
print("outline from the top edge", top, "from the left edge", left, "wanted", [0x2f, 0x2f, 0x2c])
outline_ok = all(abs(a - b) <= 6 for edge in (top, left) for a, b in zip(edge, [0x2f, 0x2f, 0x2c]))

changed = sum(1 for i in range(len(before)) if abs(before[i] - after[i]) > 2)
print("channels that differ after X:", changed)
sys.exit(0 if bad == 0 and outline_ok and changed == 0 else 1)
PYTHON
' "$shots"
