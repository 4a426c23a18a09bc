#!/usr/bin/env bash
# Installs what is missing, then configures and builds everything into a build
# tree: build/ unless TARNWICK_BUILD_DIR names another. Extra arguments go to
# CMake's configure step (for example -DTARNWICK_JUCE_DIR=/path/to/JUCE).
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_BASEDIR="$PWD" # cache hits across clones in other folders
tree=${TARNWICK_BUILD_DIR:-build}

scripts/install-deps.sh build
cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build "$tree"
