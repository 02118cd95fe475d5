#!/usr/bin/env bash
# How long after the standalone application starts its preset browser opens, in an empty home
# against a home holding a library of self-contained user patches (copies of a factory patch under
# their own names and ids, of the size the app writes), on a first start (no record of an earlier
# scan) and on later starts. The application runs on a virtual display with no sound card; the
# patch field of the browser strip is clicked every 0.4 s from the moment the window has its size,
# and the time is taken when a screenshot shows the browser's column line. The library is written
# under /tmp and removed afterwards.
#
#   bench/browser_open_time.sh build/TAMZO_artefacts/Release/Standalone/TAMZO [patches, default 10000] [later starts, default 2]
#
# It is a measurement, not a test.
set -u
here="$(cd "$(dirname "$0")" && pwd)"
app="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
patches="${2:-10000}"
laterStarts="${3:-2}"
source "$here/../tests/app/app_session.sh"

work="$(mktemp -d /tmp/tamzo-browser-open-XXXXXX)"
trap 'rm -rf "$work"' EXIT

make_home() {
    local home="$1" count="$2"
    mkdir -p "$home/.config"
    python3 - "$here/../src/assets/factory/FACTORY-808-PHATTY.tamzopreset" \
        "$home/.config/Quillow Audio/TAMZO/Presets/User" "$count" <<'PY'
import os, re, sys
source, folder, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
text = open(source, encoding="utf-8").read()
os.makedirs(folder, exist_ok=True)
for p in range(count):
    number = "%05d" % p
    patch = re.sub(r'presetName="[^"]*"', 'presetName="Copy %s"' % number, text, count=1)
    patch = re.sub(r'presetId="[^"]*"', 'presetId="user-patch-copy-%s"' % number, patch, count=1)
    patch = re.sub(r'presetSource="[^"]*"', 'presetSource="user"', patch, count=1)
    patch = re.sub(r'linkedKitId="[^"]*"', 'linkedKitId="user-patch-copy-%s-kit"' % number, patch, count=1)
    patch = re.sub(r'linkedSequenceId="[^"]*"', 'linkedSequenceId="user-patch-copy-%s-sequence"' % number, patch, count=1)
    with open(os.path.join(folder, "Copy-%s.tamzopreset" % number), "w", encoding="utf-8") as out:
        out.write(patch)
PY
}

# Prints the seconds from the start of the application until its browser showed.
time_to_browser() {
    export HOME="$1" XDG_CONFIG_HOME="$1/.config"
    with_app_window "$app" '
        editor_origin
        shot=$(mktemp --suffix .png)
        for i in $(seq 1 400); do
            xdotool mousemove $(( ox + 324 )) $(( oy + 26 )) click 1
            sleep 0.4
            import -window root "$shot"
            # The line between the category column and the item column is lighter than the panel
            # either side of it.
            l=$(pixel "$shot" $(( ox + 511 )) $(( oy + 140 )))
            c=$(pixel "$shot" $(( ox + 514 )) $(( oy + 140 )))
            r=$(pixel "$shot" $(( ox + 517 )) $(( oy + 140 )))
            if [ $(( 16#${c:0:2} )) -ge $(( 16#${l:0:2} + 6 )) ] && [ $(( 16#${c:0:2} )) -ge $(( 16#${r:0:2} + 6 )) ]; then
                # Milliseconds since the process began, from the kernel: its start time in clock ticks.
                ticks=$(getconf CLK_TCK)
                begun=$(awk "{ print \$22 }" /proc/$pid/stat)
                uptime=$(awk "{ print \$1 }" /proc/uptime)
                awk -v u="$uptime" -v b="$begun" -v t="$ticks" "BEGIN { printf \"%.2f\n\", u - b / t }"
                rm -f "$shot"
                exit 0
            fi
        done
        rm -f "$shot"
        echo "never"
        exit 1
    '
}

make_home "$work/empty" 0
make_home "$work/library" "$patches"
records=("$work/library/.config/Quillow Audio/TAMZO/.scanned-documents" "$work/library/.config/Quillow Audio/TAMZO/.checked-patch-names")

empty=$(time_to_browser "$work/empty"); time_to_browser "$work/empty" >/dev/null
empty=$(time_to_browser "$work/empty")
echo "empty home: ${empty} s"
rm -f "${records[@]}"
first=$(time_to_browser "$work/library")
echo "$patches patches, first start: ${first} s ($(awk "BEGIN { printf \"%.2f\", $first / $empty }") x empty)"
for i in $(seq 1 "$laterStarts"); do
    later=$(time_to_browser "$work/library")
    echo "$patches patches, later start: ${later} s ($(awk "BEGIN { printf \"%.2f\", $later / $empty }") x empty)"
done
rm -f "${records[0]}"
without=$(time_to_browser "$work/library")
echo "$patches patches, start without the scan's record (names checked before): ${without} s"
