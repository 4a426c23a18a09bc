#!/usr/bin/env bash
# Draws the README's pictures from a built tree: the window, and sonograms
# (with sox) of the project's own drum-and-bass test loop before and after each
# character at a few RUIN settings and with two factory presets, rendered
# through the built VST3.
set -euo pipefail
cd "$(dirname "$0")/.."

pictures=docs/sonograms
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$pictures"

build/tools/tarnwick-snapshot docs/window.png
build/tools/tarnwick-signal "$work/loop.wav" 4 48000 >/dev/null

sonogram() { # input wav, output png, title
    sox -V1 "$1" -n remix - spectrogram -x 560 -y 257 -z 100 -t "$3" -c "TARNWICK test loop, 120 bpm" -o "$2"
}

sonogram "$work/loop.wav" "$pictures/input.png" "Input: the test loop"

for vibe in Tape Tube Digital; do
    for ruin in 0.3 0.6 1.0; do
        name=$(echo "$vibe" | tr '[:upper:]' '[:lower:]')-$ruin
        build/tools/tarnwick-render --quiet --in "$work/loop.wav" --out "$work/$name.wav" --bpm 120 \
            --set RUIN=$ruin --set VIBE=$vibe
        sonogram "$work/$name.wav" "$pictures/$name.png" "$vibe, RUIN $ruin"
    done
done

for preset in "Half-Beat Stutter" "Sixteenth Roll"; do
    name=preset-$(echo "$preset" | tr '[:upper:] ' '[:lower:]-')
    build/tools/tarnwick-render --quiet --in "$work/loop.wav" --out "$work/$name.wav" --bpm 120 --preset "$preset"
    sonogram "$work/$name.wav" "$pictures/$name.png" "Preset: $preset"
done

echo "wrote docs/window.png and $(ls "$pictures" | wc -l) sonograms in $pictures"

# The standalone program's icon at the sizes desktops look for, from its SVG.
for size in 48 128 256; do
    rsvg-convert -w $size -h $size packaging/icons/com.zobra.tarnwick.svg -o packaging/icons/$size/com.zobra.tarnwick.png
done
