#!/usr/bin/env bash
# The tests again under AddressSanitizer + UndefinedBehaviorSanitizer, the
# fuzz targets from their corpora, and the threading tests under
# ThreadSanitizer. Each sanitizer has its own build tree (build-asan,
# build-tsan), built with clang, so the normal build stays fast.
# FUZZ_SECONDS sets how long each fuzz target runs (default 60);
# TARNWICK_CLAP_DIR, the framework's CLAP extensions, adds the CLAP.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/compiler-cache.sh

scripts/install-deps.sh test

clap_args=()
[[ -n ${TARNWICK_CLAP_DIR:-} ]] && clap_args=(-DTARNWICK_CLAP_JUCE_EXTENSIONS="$TARNWICK_CLAP_DIR")

# Line tables are all the sanitizers' reports need of the debug information,
# and they cost less to compile and link than the whole of it. They name the
# clone as ".": the compiler cache keys objects with debug information by
# the folder they were compiled in, unless that folder is mapped so.
configure() { # build tree, sanitizers, extra CMake arguments
    local tree=$1 sanitizers=$2; shift 2
    local flags="-O2 -gline-tables-only -fdebug-prefix-map=$PWD=. -DNDEBUG"
    cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$flags" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$flags" \
        -DTARNWICK_SANITIZERS="$sanitizers" -DTARNWICK_BUILD_TOOLS=OFF "-DTARNWICK_FORMATS=VST3;LV2" "$@" >/dev/null
}

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
configure build-asan address,undefined -DTARNWICK_BUILD_FUZZERS=ON "${clap_args[@]}"
cmake --build build-asan
# LeakSanitizer (clang 14) misreads the thread-local blocks glibc 2.36 hands a
# module loaded with dlopen, and crashes in its exit check of any test that
# loads the built VST3; it leaves those blocks alone when it does not track
# them. Real hosts (jalv, Ardour) cannot load modules that need the
# sanitizers' runtimes, so they run in the plain suite only.
ASAN_OPTIONS=intercept_tls_get_addr=0 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j2 -LE exhaustive -E '^Hosts\.'

echo "== fuzzing"
scripts/fuzz.sh "${FUZZ_SECONDS:-60}"

# The threading tests need no presets, and the preset maker is not run under
# ThreadSanitizer: it leaves the VST3 module loaded, as hosts do, and at its
# exit the module's own JUCE timer thread still takes the timer lock that the
# module's static destructors are tearing down, a race of the framework's.
echo "== ThreadSanitizer"
configure build-tsan thread -DTARNWICK_BUILD_PRESETS=OFF
cmake --build build-tsan --target tarnwick_threading_tests
# JUCE 8's MessageManagerLock, taken on the message thread itself, returns
# without unlocking the lock's entry mutex, which it then destroys locked
# (JUCE 7's lock has no entry mutex). The plug-in's VST3 wrapper no longer
# takes it there, but the framework's VST3 hosting, which loads the plug-in in
# these tests and ships in no binary of ours, does whenever it prepares the
# plug-in or reads or writes its state. Under JUCE 8 two checks are off: the
# report of that destroy, and lock-order checking, because every such lock
# stays on the message thread's list of held locks, and at 64 of them the
# runtime fails an internal check and then hangs. Debian 12's run, with
# JUCE 7, keeps both.
tsan_checks=""
grep -q "^// Generated from JUCE 8" build-tsan/guarded-wrappers/juce_audio_plugin_client_VST3.cpp \
    && tsan_checks="report_destroy_locked=0 detect_deadlocks=0"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 $tsan_checks" \
    ctest --test-dir build-tsan --output-on-failure --timeout 600 -R 'WhileAudioRuns|FromAnyThread'
