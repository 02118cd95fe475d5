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

# Files and documents come from anywhere (preset files, host blobs, texture files, host presets):
# coverage-guided fuzzers feed them arbitrary bytes for a bounded time each. A finding (crash,
# hang, JUCE assertion, undefined behaviour, broken rule, runaway memory) fails the run.
fuzz_dir="${TAMZO_FUZZ_BUILD_DIR:-$here/build-fuzz}"
CC=clang CXX=clang++ cmake -S "$here" -B "$fuzz_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DTAMZO_SANITIZER=address -DTAMZO_BUILD_FUZZERS=ON -DTAMZO_BUILD_BENCHMARKS=OFF
cmake --build "$fuzz_dir" -j "$(nproc)" --target tamzo_state_fuzzer tamzo_texture_fuzzer tamzo_plist_fuzzer tamzo_engine_tests
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Numbers in files are read by the project's own bounded reader. The framework's number-reading
# templates must not be compiled into the project's code: the framework's copy is built without the
# undefined-behaviour checks, and the linker keeps one copy for every caller, so a copy of ours
# would check some callers and not others.
framework_readers='CharacterFunctions::(readDoubleValue|getDoubleValue|getIntValue)'
ours="$(find "$fuzz_dir/CMakeFiles/TAMZO.dir/src" "$fuzz_dir"/tests/CMakeFiles/tamzo_*_fuzzer.dir -name '*.o' \
        -exec sh -c 'nm -C "$1" 2>/dev/null | grep -Eq "$2" && echo "$1"' _ {} "$framework_readers" \;)"
[ -z "$ours" ] || { echo "the framework's number readers are compiled into:"; echo "$ours"; exit 1; }
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

# The voice, state and library suites once more in that build, where undefined behaviour (a shift
# of a negative number, an overflow, a bad conversion) and memory errors stop the run: that is
# where numbers and files from outside meet arithmetic. Shards run side by side.
shards="$(nproc)"
pids=()
for ((shard = 0; shard < shards; ++shard)); do
    (cd "$work" && GTEST_TOTAL_SHARDS="$shards" GTEST_SHARD_INDEX="$shard" "$fuzz_dir/tests/tamzo_engine_tests" \
         --gtest_brief=1 > "$work/sanitized-$shard.log" 2>&1) &
    pids+=("$!")
done
failed=0
for ((shard = 0; shard < shards; ++shard)); do
    if ! wait "${pids[$shard]}"; then
        cat "$work/sanitized-$shard.log"
        failed=1
    fi
done
[ "$failed" = 0 ] || { echo "voice, state and library tests under the sanitizers: failed"; exit 1; }
echo "voice, state and library tests under the sanitizers: passed"

# Seeds of real size (the factory documents, host presets around them, half-second texture hits)
# are tried from the start: lengths are not grown slowly from small inputs, and the longest input
# allowed is a quarter above the longest seed. Each target says at exit the longest input it was
# given; one that never reached its longest seed fails the run.
largest_seed() { find "$@" -type f -printf '%s\n' | sort -n | tail -1; }

fuzz() {
    local target="$1" seconds="$2" largest="$3"
    shift 3
    mkdir -p "$work/$target" "$fuzz_dir/findings"
    "$fuzz_dir/tests/$target" "$work/$target" "$@" -max_total_time="$seconds" -timeout=10 \
        -len_control=0 -max_len="$((largest + largest / 4))" \
        -rss_limit_mb=4096 -malloc_limit_mb=1024 -artifact_prefix="$fuzz_dir/findings/$target-" -print_final_stats=1 \
        2>&1 | tee "$work/$target.log"
    local tried
    tried="$(sed -n 's/^largest input tried: \([0-9]*\) bytes$/\1/p' "$work/$target.log" | tail -1)"
    echo "$target: largest input tried ${tried:-none} bytes, largest seed $largest bytes"
    [ -n "$tried" ] && [ "$tried" -ge "$largest" ]
}

factory="$here/src/assets/factory"
fuzz tamzo_state_fuzzer "${TAMZO_FUZZ_STATE_SECONDS:-60}" "$(largest_seed "$here/tests/fuzz/seeds" "$factory")" \
    "$here/tests/fuzz/seeds" "$factory" -dict="$here/tests/fuzz/state.dict"
"$build_dir/tests/tamzo_texture_seeds" "$work/texture-seeds"
fuzz tamzo_texture_fuzzer "${TAMZO_FUZZ_TEXTURE_SECONDS:-45}" "$(largest_seed "$work/texture-seeds")" "$work/texture-seeds"
host_presets="$here/tests/library/fixtures/host-presets"
python3 "$host_presets/make_fixtures.py" --real-size "$factory" "$work/host-preset-seeds"
plist_seeds=("$host_presets/xml" "$host_presets/binary" "$host_presets/hostile" "$here/tests/fuzz/plist-seeds" "$work/host-preset-seeds")
fuzz tamzo_plist_fuzzer "${TAMZO_FUZZ_PLIST_SECONDS:-30}" "$(largest_seed "${plist_seeds[@]}")" "${plist_seeds[@]}" \
    -dict="$here/tests/fuzz/plist.dict"
echo "fuzzing: no crash, hang, leak or undefined behaviour found"
