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
# The GUI tests ("Gui..." suites) drive X11 windows, whose uninstrumented libraries the sanitizer
# cannot follow; they run in the release pass only. So do the offline renders of each factory
# document ("FactoryDocumentSound/..."): one thread each, and a quarter hour under the sanitizer.
(cd "$tsan_dir" && ctest --output-on-failure --timeout 900 -j "$(nproc)" -E "^(Standalone|Gui|FactoryDocumentSound/)")

# The state reader takes documents from anywhere (preset files, host blobs): a coverage-guided
# fuzzer feeds it arbitrary bytes through both roads for a bounded time.
fuzz_dir="${TAMZO_FUZZ_BUILD_DIR:-$here/build-fuzz}"
CC=clang CXX=clang++ cmake -S "$here" -B "$fuzz_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DTAMZO_SANITIZER=address -DTAMZO_BUILD_FUZZERS=ON -DTAMZO_BUILD_BENCHMARKS=OFF
cmake --build "$fuzz_dir" -j "$(nproc)" --target tamzo_state_fuzzer
corpus="$(mktemp -d)"
trap 'rm -rf "$corpus"' EXIT
"$fuzz_dir/tests/tamzo_state_fuzzer" "$corpus" "$here/tests/fuzz/seeds" \
    -dict="$here/tests/fuzz/state.dict" -max_total_time="${TAMZO_FUZZ_SECONDS:-60}" -timeout=10 \
    -rss_limit_mb=4096 -print_final_stats=1
echo "fuzzing: no crash, hang or leak found"
