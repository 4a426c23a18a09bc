#!/usr/bin/env bash
# Installs what is missing, then configures and builds everything into a build
# tree: build/ unless TARNWICK_BUILD_DIR names another. Extra arguments go to
# CMake's configure step (for example -DTARNWICK_JUCE_DIR=/path/to/JUCE).
# --arch arm64 cross-builds for 64-bit ARM into build-arm64/, with Debian's
# cross compilers; what the build runs of its own making runs under
# user-mode emulation.
#
#   scripts/build.sh [--arch arm64] [CMAKE_ARGUMENTS...]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/compiler-cache.sh
tree=${TARNWICK_BUILD_DIR:-build}
deps=build
cross=()

usage="usage: scripts/build.sh [--arch arm64] [CMAKE_ARGUMENTS...]"
if [[ ${1:-} == --help || ${1:-} == -h ]]; then
    echo "$usage"
    echo "Installs what the build needs, then configures and builds everything into build/ (or TARNWICK_BUILD_DIR)."
    exit 0
fi

if [[ ${1:-} == --arch ]]; then
    [[ ${2:-} == arm64 ]] || { echo "build: --arch takes arm64 (the build machine's own needs none)" >&2; exit 2; }
    tree=${TARNWICK_BUILD_DIR:-build-arm64}
    deps=arm64
    cross=(-DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/aarch64-linux-gnu.cmake")
    shift 2
fi

scripts/install-deps.sh $deps
# Configuration's own lines are kept back, but for what it says of this
# build (the formats it makes, as "TARNWICK: no CLAP ...").
log=$(mktemp)
trap 'rm -f "$log"' EXIT
cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release "${cross[@]}" "$@" >"$log" 2>&1 || { cat "$log"; exit 1; }
sed -n 's/^-- \(TARNWICK: .*\)/\1/p' "$log"
cmake --build "$tree"
