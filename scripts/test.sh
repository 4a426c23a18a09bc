#!/usr/bin/env bash
# The whole test command (.ci/run calls it). It says first what it does to
# the machine, then builds everything and runs: the unit and host-level tests
# (VST3, LV2 and standalone, in Ardour, jalv and JACK) against Debian's JUCE;
# the same suite against a JUCE 8 source tree when one is given; the Debian
# package on a fresh Debian system; the packagers' and an LV2-only
# configuration; a build and install by a user who is not root; the tests
# under sanitizers, the fuzz targets, the threading tests under
# ThreadSanitizer; a cross-build for 64-bit ARM, its suite under user-mode
# emulation, renders that must match this machine's to the bit, and its
# package; and on Debian 12 the whole plain suite again on Debian 13 (a
# system of its own), whose renders must match this machine's to the bit.
# The exhaustive comparisons run in idle time beside the rest. Each part's
# time is printed as it ends, and the run's time against its budget last.
#
#   scripts/test.sh [--quick | --this-machine] [--juce8 DIR] [--clap DIR]
#
# --quick runs the plain suite against Debian's JUCE only, without the
# exhaustive comparison and the drive through Ardour's window: for iterating.
# --this-machine runs everything that tests this machine's build and leaves
# out the release checks that make systems and users: the package on a fresh
# Debian, the user's build, and Debian 13.
# --juce8 DIR (or TARNWICK_JUCE8_DIR) names the JUCE 8 tree, built in
# build-juce8.
# --clap DIR (or TARNWICK_CLAP_DIR) names the framework's CLAP extensions
# (clap-juce-extensions), with which every build tree makes and tests the
# CLAP too.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=full
juce8=${TARNWICK_JUCE8_DIR:-}
clap=${TARNWICK_CLAP_DIR:-}
debian13_root=${TARNWICK_DEBIAN13_ROOT:-/var/lib/tarnwick/debian13}
budget_minutes=45

while (($#)); do
    case $1 in
        --quick) mode=quick ;;
        --this-machine) mode=machine ;;
        --juce8) juce8=${2:?--juce8 takes a folder}; shift ;;
        --clap) clap=${2:?--clap takes a folder}; shift ;;
        *) echo "usage: scripts/test.sh [--quick | --this-machine] [--juce8 DIR] [--clap DIR]" >&2; exit 2 ;;
    esac
    shift
done

clap_args=()
if [[ -n $clap ]]; then
    TARNWICK_CLAP_DIR=$(cd "$clap" && pwd)
    export TARNWICK_CLAP_DIR # the sanitizers' trees, arm64 and Debian 13 build it too
    clap_args=(-DTARNWICK_CLAP_JUCE_EXTENSIONS="$TARNWICK_CLAP_DIR")
fi

on_debian12=0
grep -q '^VERSION_ID="12"' /etc/os-release && on_debian12=1
release_checks=0
[[ $mode == full ]] && release_checks=1

trees=build/
[[ $mode != quick ]] && trees+=", build-packager/, build-lv2only/, build-asan/, build-tsan/, build-arm64/"
[[ $mode != quick && -n $juce8 ]] && trees+=", build-juce8/"
echo "== what this run does to the machine"
if [[ $mode == quick ]]; then
    echo "- installs, as root, the Debian packages that scripts/install-deps.sh lists for the plain suite;"
else
    echo "- installs, as root, the Debian packages that scripts/install-deps.sh lists for testing and"
    echo "  for cross-building to arm64 (adding the arm64 architecture to dpkg);"
fi
echo "- builds in this clone: $trees;"
if ((release_checks)); then
    echo "- makes a fresh Debian system in build/fresh-debian for the package, and removes it;"
    echo "- makes a user, tarnwick-user-PID, for a user's build in its home folder, and removes both;"
    if ((on_debian12)); then
        echo "- makes a Debian 13 system in $debian13_root when missing (with its packages and compiler"
        echo "  cache, about 3 GB) and keeps it for the next run (TARNWICK_DEBIAN13_ROOT moves it);"
    fi
fi
case $mode in
    quick) echo "- takes a few minutes once built." ;;
    machine) echo "- takes the full run's time less its release checks (the package check, the user's build, Debian 13)." ;;
    full) echo "- takes about half an hour from nothing on 2 cores (28 minutes measured on the build machine, its packages installed), less with warm compiler caches and a kept Debian 13 system." ;;
esac

timed() { # label, command...; the command's status
    local label=$1 start=$SECONDS status=0; shift
    echo "== $label"
    "$@" || status=$?
    echo "== $label: $((SECONDS - start)) s"
    return $status
}

plain_suite() { # build tree, ctest options
    ctest --test-dir "$1" --output-on-failure -j2 "${@:2}"
}

if [[ $mode == quick ]]; then
    scripts/install-deps.sh suite
else
    scripts/install-deps.sh test
    scripts/install-deps.sh arm64
fi

# The systems the release checks test on are made while the builds run: that
# work waits on the network and the disk, the builds on the two cores.
background=()
stop_background() { # a run that stops early leaves nothing writing behind it
    local pid
    for pid in "${background[@]}"; do
        kill -0 "$pid" 2>/dev/null || continue
        pkill -TERM -P "$pid" || true # none between two commands
        kill "$pid" || true # ended meanwhile
    done 2>/dev/null
    wait 2>/dev/null
}
trap stop_background EXIT
if ((release_checks)); then
    mkdir -p build
    scripts/package-check.sh --prepare >build/fresh-debian-prepare.log 2>&1 &
    fresh_debian=$!
    background+=($fresh_debian)
    if ((on_debian12)); then
        scripts/test-debian13.sh --prepare >build/debian13-prepare.log 2>&1 &
        debian13=$!
        background+=($debian13)
    fi
fi
waited() { # a background preparation, with its log when it failed
    wait "$1" || { echo "preparing failed:"; tail -n 30 "$2"; return 1; }
}
reported() { # a background check and its log, printed
    local status=0
    wait "$1" || status=$?
    cat "$2"
    return $status
}

timed "build (Debian's JUCE)" scripts/build.sh "${clap_args[@]}"
if [[ $mode == quick ]]; then
    timed "tests (Debian's JUCE)" plain_suite build -LE "exhaustive|window"
    exit 0
fi
# The exhaustive comparisons run in idle time from here on, beside the rest
# of the run (scripts/lib/in-idle-time.py says why).
scripts/lib/in-idle-time.py build exhaustive >build/exhaustive.log 2>&1 &
exhaustive=$!
background+=($exhaustive)
timed "tests (Debian's JUCE)" plain_suite build -LE exhaustive

# The emulated arm64 comparisons are the longest of all: they too run in
# idle time, from the end of the arm64 build, and its suite runs the rest.
timed "build (arm64, cross-built)" scripts/build.sh --arch arm64 "${clap_args[@]}"
scripts/lib/in-idle-time.py build-arm64 exhaustive >build-arm64/exhaustive.log 2>&1 &
arm64_exhaustive=$!
background+=($arm64_exhaustive)
timed "arm64 (emulated)" scripts/test-arm64.sh --exhaustive-elsewhere build

if [[ -n $juce8 ]]; then
    juce8=$(cd "$juce8" && pwd)
    timed "build (JUCE 8 at $juce8)" env TARNWICK_BUILD_DIR=build-juce8 scripts/build.sh -DTARNWICK_JUCE_DIR="$juce8" "${clap_args[@]}"
    timed "tests (JUCE 8)" plain_suite build-juce8 -LE "exhaustive|window"
    timed "JUCE 7 against JUCE 8" scripts/compare-frameworks.sh build build-juce8
fi

if ((release_checks)); then
    waited $fresh_debian build/fresh-debian-prepare.log
    timed "package check" scripts/package-check.sh
fi
timed "packagers' and LV2-only configurations" scripts/configurations.sh
if ((release_checks)); then
    timed "a user's build and install, without root" scripts/user-build-check.sh
fi
timed "sanitizers and fuzzing" scripts/sanitizers.sh

if ((release_checks && on_debian12)); then
    waited $debian13 build/debian13-prepare.log
    timed "Debian 13" scripts/test-debian13.sh build
fi

# Both reported, whichever fails; from here they leave idle time, which a
# machine busy with other work never gives them.
kill -USR1 $exhaustive $arm64_exhaustive 2>/dev/null || true # they may have ended
comparisons=0
timed "exhaustive comparisons (Debian's JUCE), in idle time since the build" reported $exhaustive build/exhaustive.log || comparisons=1
timed "exhaustive comparisons (arm64, emulated), in idle time since its build" reported $arm64_exhaustive build-arm64/exhaustive.log || comparisons=1

minutes=$((SECONDS / 60))
echo "== the whole run: $minutes min $((SECONDS % 60)) s (budget: $budget_minutes min)"
if [[ $mode == full ]] && ((SECONDS > budget_minutes * 60)); then
    echo "WARNING: the run took longer than its budget of $budget_minutes minutes: CI may not finish it in time"
fi
exit $comparisons
