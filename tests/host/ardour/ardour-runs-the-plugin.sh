#!/usr/bin/env bash
# Ardour 7, headless, runs TARNWICK as VST3 and as LV2. For each format: a
# 48 kHz session at 120 bpm with a stereo track that plays a known input;
# TARNWICK on it with RUIN, VIBE, MIX and WIDTH set and RUIN automated (a
# step from 0.05 to 0.09 at 2.048 s); saved; reopened in a new Ardour process
# that reads the values back and renders the track; reopened in another and
# rendered again. The render must match the project's own renderer on the same
# input, settings, change and tempo, the second render the first, and
# Ardour's controls must read the values set. Then Ardour must list every
# factory preset in both formats (the VST3 ones from the per-user preset
# folder) and load one in each, and its controls must then read its values.
#
# The tolerance is 1e-6: both run the same plug-in binary on the same float
# samples, and the renders differ only where Ardour cuts its blocks elsewhere
# than the renderer (measured: 3e-8); a wrong setting, a missed change or a
# sample out of place differs by orders of magnitude more.
#
#   ardour-runs-the-plugin.sh VST3_BUNDLE LV2_BUNDLE SIGNAL_TOOL RENDER_TOOL PRESET_TOOL VST3_PRESET_FOLDER PRESET_DATA
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
vst3=$(cd "$1" && pwd) lv2=$(cd "$2" && pwd) signal=$3 render=$4 preset_tool=$5 presets=$6 preset_data=$7
source "$here/../../../scripts/lib/checks.sh"
make_scratch

. "$here/environment.sh"
ardour_environment "$scratch" "$vst3" "$lv2"

ardour_scan_vst3 "$vst3" || fail "Ardour's VST3 scanner failed on the bundle"

# The known input: the project's test loop, as 32-bit float samples, which is
# also what Ardour reads from its sources.
"$signal" "$scratch/loop.wav" 4 >/dev/null
sox "$scratch/loop.wav" -e floating-point -b 32 "$scratch/input.wav"
samples=192000

# Normalised settings: RUIN 0.05, VIBE Tube, MIX 80 %, WIDTH 120 %.
settings=RUIN=0.05,VIBE=0.5,MIX=0.8,WIDTH=0.8,FREEZE=0
step=98304

for format in VST3 LV2; do
    session=$scratch/$format
    plugin=$([[ $format == VST3 ]] && echo TARNWICK || echo urn:zobra:tarnwick)

    created=$(lua create "$session" tarnwick "$format" "$plugin" 4 "$settings" "RUIN@$step=0.09")
    mapfile -t inputs < <(sed -n 's/^input //p' <<<"$created")
    if ((${#inputs[@]} != 2)); then
        fail "$format: Ardour did not make the session: $created"
        continue
    fi
    sox "$scratch/input.wav" "${inputs[0]}" remix 1
    sox "$scratch/input.wav" "${inputs[1]}" remix 2

    for pass in 1 2; do
        rendered=$(lua render "$session" tarnwick "render$pass" "$samples")
        mapfile -t outputs < <(sed -n 's/^output //p' <<<"$rendered")
        if ((${#outputs[@]} != 2)); then
            fail "$format: Ardour did not render the track: $rendered"
            continue 2
        fi
        sox -M "${outputs[@]}" "$scratch/$format-$pass.wav" 2>/dev/null
        echo "$format, render $pass: $(grep '^value' <<<"$rendered" | tr '\n' ' ')"
    done

    # Ardour applies a VST3 parameter's automation from the block at the
    # automation point; an LV2 control port's at the start of its next
    # bounce cycle (8192 samples later here).
    change=$([[ $format == VST3 ]] && echo $step || echo $((step + 8192)))
    "$render" --quiet --in "$scratch/input.wav" --out "$scratch/$format-expected.wav" --bits 32 \
        --transport playing --bpm 120 --start 0 --block 1024 \
        --set RUIN=0.05 --set VIBE=Tube --set MIX=80 --set WIDTH=120 --change "$change:RUIN=0.09"

    difference=$(python3 "$here/../../tools/measure.py" wav-difference "$scratch/$format-1.wav" "$scratch/$format-expected.wav")
    again=$(python3 "$here/../../tools/measure.py" wav-difference "$scratch/$format-1.wav" "$scratch/$format-2.wav")
    echo "$format: largest difference from the renderer $difference, between Ardour's two renders $again"
    python3 -c "import sys; sys.exit(0 if $difference <= 1e-6 else 1)" || fail "$format: Ardour's render differs from the renderer by $difference"
    python3 -c "import sys; sys.exit(0 if $again == 0 else 1)" || fail "$format: the reopened session renders differently ($again)"

    # The values as Ardour shows them after reopening; RUIN follows its
    # automation.
    for expected in "RUIN 0.050000" "VIBE 0.500000" "MIX 0.800000" "WIDTH 0.800000" "FREEZE 0.000000"; do
        grep -q "^value $expected" <<<"$rendered" || fail "$format: Ardour does not show $expected after reopening"
    done
done

# The factory presets, the VST3 ones where the per-user install puts them.
mkdir -p "$HOME/.vst3/presets/Zobra"
cp -r "$presets" "$HOME/.vst3/presets/Zobra/TARNWICK"
labels=$(cd "$presets" && ls *.vstpreset | sed 's/\.vstpreset$//' | paste -sd '|')
count=$(tr '|' '\n' <<<"$labels" | wc -l)
first=${labels%%|*}
# The first preset's values from 0 to 1, as hosts see them.
expected=$("$preset_tool" "$preset_data" --values "$first" | awk '{printf "%s%s %s", (NR > 1 ? " " : ""), $1, $3}')
for format in VST3 LV2; do
    plugin=$([[ $format == VST3 ]] && echo TARNWICK || echo urn:zobra:tarnwick)
    listed=$(lua presets "$scratch/presets-$format" tarnwick "$format" "$plugin" "$labels" "$expected")
    found=$(grep -c "^preset " <<<"$listed")
    echo "$format: Ardour lists $found of the $count factory presets"
    ((found == count)) || fail "$format: Ardour lists $found of $count presets: $listed"
    grep -q "^loaded true" <<<"$listed" || fail "$format: Ardour did not load the preset $first: $listed"
    shown=$(grep "^value " <<<"$listed" | sed 's/^value //' | paste -sd ' ')
    echo "$format: after loading $first, Ardour shows $shown"
    [[ "$shown" == "$expected" ]] || fail "$format: after loading $first Ardour shows '$shown', not '$expected'"
done

finish "Ardour, headless"
