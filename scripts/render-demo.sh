#!/usr/bin/env bash
# Builds the plug-in, then renders the test loop through the built VST3 with
# each character at the three settings of the README's sonograms (RUIN 0.3,
# 0.6 and 1.0), and once frozen, into out/.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/build.sh
mkdir -p out
build/tools/tarnwick-signal out/demo-input.wav 8

render() { # name, then --set arguments
    local name=$1; shift
    build/tools/tarnwick-render --in out/demo-input.wav --out "out/demo-$name.wav" --bpm 120 --quiet "$@"
    echo "wrote out/demo-$name.wav"
}

for vibe in Tape Tube Digital; do
    for ruin in 0.3 0.6 1.0; do
        render "$(echo "$vibe" | tr '[:upper:]' '[:lower:]')-$ruin" --set RUIN=$ruin --set VIBE=$vibe
    done
done
render freeze --set RUIN=0.5 --set VIBE=Tube --set FREEZE=on
