#!/usr/bin/env bash
# Builds everything and runs the whole test suite: the unit and host-level
# tests (VST3, LV2 and standalone), the Debian package on a fresh Debian 12,
# then the tests under sanitizers, the fuzz targets and the threading tests
# under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/build.sh
ctest --test-dir build --output-on-failure -j2
scripts/package-check.sh
scripts/sanitizers.sh
