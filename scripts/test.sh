#!/usr/bin/env bash
# Builds everything and runs the whole test suite: the unit and host-level
# tests (VST3, LV2 and standalone) against Debian's JUCE, the same suite
# against a JUCE 8 source tree when one is given, the Debian package on a
# fresh Debian 12, the packagers' and an LV2-only configuration, a build and
# install by a user who is not root, the tests under sanitizers, the fuzz targets and the
# threading tests under ThreadSanitizer, then the whole plain suite again on
# Debian 13 (a system of its own, made with debootstrap when missing), whose
# renders must match this machine's to the bit. The Debian 13 part needs
# root and runs on Debian 12 only (on Debian 13 the plain suite is that).
#
#   scripts/test.sh [--quick] [--juce8 DIR]
#
# --quick runs the plain suite against Debian's JUCE only, without the
# minute-long exhaustive tanhf comparison and the drive through Ardour's
# window, for iterating. Ardour's window is driven once per release, with
# Debian's JUCE (7.0.5 on Debian 12, 8.0.6 on Debian 13).
# --juce8 DIR (or TARNWICK_JUCE8_DIR) names the JUCE 8 tree, built in
# build-juce8.
set -euo pipefail
cd "$(dirname "$0")/.."

quick=0
juce8=${TARNWICK_JUCE8_DIR:-}

while (($#)); do
    case $1 in
        --quick) quick=1 ;;
        --juce8) juce8=${2:?--juce8 takes a folder}; shift ;;
        *) echo "usage: scripts/test.sh [--quick] [--juce8 DIR]" >&2; exit 2 ;;
    esac
    shift
done

timed() { # label, command...
    local label=$1 start=$SECONDS; shift
    echo "== $label"
    "$@"
    echo "== $label: $((SECONDS - start)) s"
}

plain_suite() { # build tree, ctest options
    ctest --test-dir "$1" --output-on-failure -j2 "${@:2}"
}

scripts/install-deps.sh test

# The exhaustive comparisons (minutes) run once, in the full run.
timed "build (Debian's JUCE)" scripts/build.sh
if ((quick)); then
    timed "tests (Debian's JUCE)" plain_suite build -LE "exhaustive|window"
else
    timed "tests (Debian's JUCE)" plain_suite build
fi

if ((quick)); then
    exit 0
fi

if [[ -n $juce8 ]]; then
    juce8=$(cd "$juce8" && pwd)
    timed "build (JUCE 8 at $juce8)" env TARNWICK_BUILD_DIR=build-juce8 scripts/build.sh -DTARNWICK_JUCE_DIR="$juce8"
    timed "tests (JUCE 8)" plain_suite build-juce8 -LE "exhaustive|window"
    timed "JUCE 7 against JUCE 8" scripts/compare-frameworks.sh build build-juce8
fi

timed "package check" scripts/package-check.sh
timed "packagers' and LV2-only configurations" scripts/configurations.sh
timed "a user's build and install, without root" scripts/user-build-check.sh
timed "sanitizers and fuzzing" scripts/sanitizers.sh

if grep -q '^VERSION_ID="12"' /etc/os-release; then
    timed "Debian 13" scripts/test-debian13.sh build
fi
