#!/usr/bin/env bash
# ecasound runs every LV2 it loads with no host feature at all, not even the
# URID map: the LV2 must run there by its ports alone. ecasound renders the
# test loop through it with RUIN 0.8, Digital and a wider image, and must
# give the renderer's samples through the same LV2 without a transport (the
# plug-in's own tempo in both), in blocks of ecasound's 1,024 samples.
#
#   ecasound-runs-the-lv2.sh LV2_BUNDLE SIGNAL_TOOL RENDER_TOOL
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/lib/checks.sh"
needs "ecasound, python3" ecasound python3
bundle=$(cd "$1" && pwd) signal=$2 render=$3
make_scratch

"$signal" "$scratch/in.wav" 3 >/dev/null || { fail "the test loop was not written"; finish "ecasound"; }
"$render" --quiet --plugin "$bundle" --in "$scratch/in.wav" --transport none --block 1024 \
    --set RUIN=0.8 --set VIBE=Digital --set WIDTH=120 --out "$scratch/rendered.wav" \
    || { fail "the renderer failed"; finish "ecasound"; }

# ecasound's controls are every control port in order: latency, free
# wheeling, enabled, then RUIN, VIBE, MIX, WIDTH, FREEZE.
LV2_PATH=$(dirname "$bundle") timeout 60 ecasound -q -b:1024 -f:f32,2,48000 -i "$scratch/in.wav" -o "$scratch/ecasound.wav" \
    -elv2:urn:zobra:tarnwick,0,0,1,0.8,2,100,120,0 >"$scratch/ecasound.log" 2>&1
status=$?
((status == 0)) || { cat "$scratch/ecasound.log"; fail "ecasound ended with status $status"; finish "ecasound"; }

measure=$here/../tools/measure.py
difference=$(python3 "$measure" wav-difference "$scratch/rendered.wav" "$scratch/ecasound.wav")
change=$(python3 "$measure" wav-difference "$scratch/in.wav" "$scratch/ecasound.wav")
echo "ecasound $(ecasound --version | head -n 1 | sed 's/^ecasound //'): differs from the renderer by $difference, from its input by $change"
python3 -c "import sys; sys.exit(0 if float('$difference') == 0.0 else 1)" || fail "ecasound's samples are not the renderer's"
python3 -c "import sys; sys.exit(0 if float('$change') > 0.05 else 1)" || fail "the controls changed nothing"
finish "ecasound" "ecasound ran the LV2 by its controls and gave the renderer's samples"
