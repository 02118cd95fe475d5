#!/usr/bin/env bash
# How long the message thread of the standalone application is busy in one stretch while it starts,
# in an empty home against a home whose library folders hold what they should not (in every folder:
# malformed documents, large sparse ones, a FIFO and a device named like documents, a chain of 48
# folders, links back to the folder and its parent). The application runs on a virtual display with
# no sound card; its main thread's state is read from /proc every millisecond for the first seconds,
# and the longest run of samples in which it was running or waiting on the disk is printed, with the
# hostile home's as a ratio of the empty one's. Each home is started once to settle its folders and
# then measured a few times.
#
#   bench/start_busy_stretch.sh build/TAMZO_artefacts/Release/Standalone/TAMZO [seconds, default 6] [runs, default 3]
#
# It is a measurement, not a test.
set -u
here="$(cd "$(dirname "$0")" && pwd)"
app="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
seconds="${2:-6}"
runs="${3:-3}"

sampler="$(mktemp)"
trap 'rm -f "$sampler"' EXIT
cat > "$sampler" <<'PY'
import os, subprocess, sys, time
app, seconds = sys.argv[1], float(sys.argv[2])
process = subprocess.Popen([app], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
path = "/proc/%d/stat" % process.pid
longest = current = 0.0
busy_since = None
start = time.monotonic()
while time.monotonic() - start < seconds:
    try:
        with open(path) as f:
            state = f.read().rsplit(")", 1)[1].split()[0]
    except (OSError, IndexError):
        break
    now = time.monotonic()
    if state in ("R", "D"):
        if busy_since is None:
            busy_since = now
        longest = max(longest, now - busy_since)
    else:
        busy_since = None
    time.sleep(0.001)
process.terminate()
try:
    process.wait(timeout=5)
except subprocess.TimeoutExpired:
    process.kill()
print("%.3f" % longest)
PY

make_hostile() {
    local user="$XDG_CONFIG_HOME/Quillow Audio/TAMZO/Presets/User"
    local folder ext d deep
    for folder in "$user" "$user/Kits" "$user/Drums" "$user/Drums/Kick" "$user/Sequences" \
                  "$XDG_CONFIG_HOME/Quillow Audio/TAMZO/Textures" "$HOME/Library/Audio/Presets/Quillow Audio/TAMZO"; do
        mkdir -p "$folder"
        for ext in .tamzopreset .tamzokit .drum .tamzoseq .aupreset .wav; do
            head -c 4096 /dev/urandom > "$folder/junk$ext"
            truncate -s 256M "$folder/large$ext"
            mkfifo "$folder/fifo$ext"
            ln -s /dev/zero "$folder/zero$ext"
        done
        deep="$folder"
        for d in $(seq 1 48); do deep="$deep/d"; done
        mkdir -p "$deep"
        ln -s . "$folder/here"
        ln -s .. "$folder/up"
    done
}

measure_home() {
    local kind="$1" home results=()
    home="$(mktemp -d)"
    export HOME="$home" XDG_CONFIG_HOME="$home/.config"
    mkdir -p "$XDG_CONFIG_HOME"
    [ "$kind" = hostile ] && make_hostile
    xvfb-run -a -s "-screen 0 1600x1000x24" python3 "$sampler" "$app" "$seconds" >/dev/null
    for run in $(seq 1 "$runs"); do
        results+=("$(xvfb-run -a -s "-screen 0 1600x1000x24" python3 "$sampler" "$app" "$seconds")")
    done
    rm -rf "$home"
    echo "$kind home, each run (s): ${results[*]}" >&2
    printf '%s\n' "${results[@]}" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

empty=$(measure_home empty)
hostile=$(measure_home hostile)
awk -v e="$empty" -v h="$hostile" 'BEGIN {
    printf "longest busy stretch of the message thread at start (median): empty home %.3f s, hostile home %.3f s, hostile over empty %.2f\n", e, h, h / e }'
