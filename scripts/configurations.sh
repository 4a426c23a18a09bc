#!/usr/bin/env bash
# Builds the configurations other than the full one: the packagers' (tests
# and tools off, as a distribution builds the plug-in) in build-packager, and
# an LV2-only build (tests and tools on) in build-lv2only, whose suite must
# pass with the tests that need the VST3 reported as skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/compiler-cache.sh

configure_and_build() { # tree, CMake options
    cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Release "${@:2}" >/dev/null
    cmake --build "$1"
}

configure_and_build build-packager -DTARNWICK_BUILD_TESTS=OFF -DTARNWICK_BUILD_TOOLS=OFF
ls build-packager/Tarnwick_artefacts/Release/VST3/TARNWICK.vst3 build-packager/Tarnwick_artefacts/Release/LV2/TARNWICK.lv2 \
   build-packager/Tarnwick_artefacts/Release/Standalone/TARNWICK >/dev/null
echo "packagers' configuration: built the three formats"

configure_and_build build-lv2only -DTARNWICK_FORMATS=LV2
[[ ! -e build-lv2only/Tarnwick_artefacts/Release/VST3 ]]
ctest --test-dir build-lv2only --output-on-failure -j2 -LE exhaustive
echo "LV2-only configuration: built and passed"
