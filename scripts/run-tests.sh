#!/usr/bin/env bash
# Installs, builds and runs the whole TAMZO test suite: the release build first, then the same
# tests again in a ThreadSanitizer build, where the threads of the engine meet.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/setup.sh"

build_dir="${TAMZO_BUILD_DIR:-$here/build}"
(cd "$build_dir" && ctest --output-on-failure --timeout 600 -j "$(nproc)")

tsan_dir="${TAMZO_TSAN_BUILD_DIR:-$here/build-tsan}"
export CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime
cmake -S "$here" -B "$tsan_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DTAMZO_SANITIZER=thread -DTAMZO_BUILD_BENCHMARKS=OFF
cmake --build "$tsan_dir" -j "$(nproc)" --target tamzo_tests
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
(cd "$tsan_dir" && ctest --output-on-failure --timeout 900 -j "$(nproc)" -E StandaloneWindow)
