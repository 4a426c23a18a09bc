#!/usr/bin/env bash
# Builds the plug-in, then renders the test loop through the built VST3 with
# each character into out/.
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

render tape-0.35 --set RUIN=0.35 --set VIBE=Tape
render tube-0.6 --set RUIN=0.6 --set VIBE=Tube
render digital-0.9 --set RUIN=0.9 --set VIBE=Digital --set WIDTH=140
render freeze --set RUIN=0.5 --set VIBE=Tube --set FREEZE=on
