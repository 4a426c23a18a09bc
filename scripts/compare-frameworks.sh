#!/usr/bin/env bash
# The same plug-in from two build trees (Debian's JUCE 7 and a JUCE 8 tree):
# renders of a few settings through each tree's VST3 must be identical to the
# bit; the two windows are compared pixel by pixel and the difference printed
# (JUCE 8 draws text differently).
#
#   scripts/compare-frameworks.sh BUILD_A BUILD_B
set -euo pipefail
cd "$(dirname "$0")/.."
a=${1:?usage: compare-frameworks.sh BUILD_A BUILD_B} b=${2:?usage: compare-frameworks.sh BUILD_A BUILD_B}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

"$a/tools/tarnwick-signal" "$scratch/in.wav" 4 >/dev/null
failures=0
settings=(
    "RUIN=0"
    "RUIN=0.3 VIBE=Tape"
    "RUIN=0.55 VIBE=Tube MIX=70"
    "RUIN=1 VIBE=Digital WIDTH=150"
    "RUIN=0.7 VIBE=Digital FREEZE=on MIX=90 WIDTH=40"
)

for setting in "${settings[@]}"; do
    args=()
    for assignment in $setting; do args+=(--set "$assignment"); done

    for tree in "$a" "$b"; do
        "$tree/tools/tarnwick-render" --quiet --in "$scratch/in.wav" --out "$scratch/$(basename "$tree").wav" \
            "${args[@]}" --transport playing --bpm 123 --start 0.3 --bits 32
    done

    if cmp -s "$scratch/$(basename "$a").wav" "$scratch/$(basename "$b").wav"; then
        echo "render $setting: identical"
    else
        echo "FAIL: render $setting differs between $a and $b"
        failures=$((failures + 1))
    fi
done

for tree in "$a" "$b"; do
    "$tree/tools/tarnwick-snapshot" "$scratch/$(basename "$tree").png" --set RUIN=0.6 --set VIBE=Tube
done

echo "window: $(python3 tests/tools/measure.py png-difference "$scratch/$(basename "$a").png" "$scratch/$(basename "$b").png")"
exit $((failures > 0))
