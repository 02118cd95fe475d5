#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks to build, run and test TAMZO, then configures and builds.
# "--target NAME" (repeatable) builds only those targets and what they need; every other argument goes
# to the configure step. Without targets everything is built: the application, the tests, the benchmarks.
set -euo pipefail

targets=()
configure_args=()
while [ $# -gt 0 ]; do
    case "$1" in
        --target) targets+=("$2"); shift 2 ;;
        --target=*) targets+=("${1#--target=}"); shift ;;
        *) configure_args+=("$1"); shift ;;
    esac
done

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(
    cmake ninja-build g++ pkg-config ccache clang libclang-rt-14-dev
    juce-modules-source
    libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev
    libasound2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev
    libgtest-dev libbenchmark-dev
    libxtst-dev xvfb xauth xdotool x11-utils imagemagick openbox
    python3 python3-mido sox
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    sudo_cmd=""
    [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
    $sudo_cmd apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

export CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime
build_dir="${TAMZO_BUILD_DIR:-$here/build}"
# A build folder already set up the same way is not configured again: the build itself re-runs the
# configure step when a build file or the list of sources has changed.
cache="$build_dir/CMakeCache.txt"
if [ ${#configure_args[@]} -gt 0 ] || [ ! -f "$build_dir/build.ninja" ] \
   || ! grep -qx "CMAKE_BUILD_TYPE:STRING=Release" "$cache" 2>/dev/null \
   || ! grep -qx "CMAKE_GENERATOR:INTERNAL=Ninja" "$cache" 2>/dev/null; then
    cmake -S "$here" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release ${configure_args[@]+"${configure_args[@]}"}
fi
if [ ${#targets[@]} -gt 0 ]; then
    cmake --build "$build_dir" -j "$(nproc)" --target "${targets[@]}"
else
    cmake --build "$build_dir" -j "$(nproc)"
fi
