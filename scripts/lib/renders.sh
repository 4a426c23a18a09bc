# The renders two builds of the plug-in must give to the bit (two releases of
# Debian, two architectures): five settings at odd block sizes, and every
# factory preset at each of those block sizes, from one input file.
#
#   source scripts/lib/renders.sh
#   compare_renders SCRATCH NAME_A RENDER_A NAME_B RENDER_B
#
# RENDER_A and RENDER_B name functions that render `tarnwick-render`
# arguments (as one string, quoted for eval) from SCRATCH/in.wav into a file:
#   RENDER_A ARGUMENTS OUTPUT
# SCRATCH/in.wav must be there. Prints a line for each render and the
# count that differ, and fails when any does.

render_settings=(
    "--block 37 --set RUIN=0.05 --set VIBE=Tape"
    "--block 333 --set RUIN=0.45 --set VIBE=Tube --set MIX=80"
    "--block 1000 --set RUIN=1 --set VIBE=Digital --set FREEZE=on"
    "--block 4097 --set RUIN=0.2 --set VIBE=Tape --transport stopped"
    "--block 1 --set RUIN=0.7 --set VIBE=Tube --set WIDTH=140"
)

compare_renders() {
    local scratch=$1 name_a=$2 render_a=$3 name_b=$4 render_b=$5
    local settings=("${render_settings[@]}") presets preset block i failures=0
    mapfile -t presets < <(python3 -c 'import json, sys; print("\n".join(p["name"] for p in json.load(open(sys.argv[1]))))' \
        presets/factory-presets.json)
    for preset in "${presets[@]}"; do
        for block in 1 37 333 1000 4097; do settings+=("--block $block --preset '$preset'"); done
    done

    # Two settings render at a time: a render keeps one core busy, and an
    # emulated one takes several times as long as its match. A setting whose
    # render fails loses both files, so it is reported as differing.
    local running=() pid
    for i in "${!settings[@]}"; do
        {
            "$render_a" "--quiet --in '$scratch/in.wav' --bits 32 ${settings[i]}" "$scratch/$i-a.wav" &&
                "$render_b" "--quiet --in '$scratch/in.wav' --bits 32 ${settings[i]}" "$scratch/$i-b.wav"
        } || rm -f "$scratch/$i-a.wav" "$scratch/$i-b.wav" &
        running+=($!)
        if ((${#running[@]} == 2)); then
            wait "${running[0]}" || true
            running=("${running[@]:1}")
        fi
    done
    for pid in "${running[@]}"; do wait "$pid" || true; done

    for i in "${!settings[@]}"; do
        if [[ -s $scratch/$i-a.wav ]] && cmp -s "$scratch/$i-a.wav" "$scratch/$i-b.wav"; then
            echo "render ${settings[i]}: identical on $name_a and $name_b"
        else
            echo "FAIL: render ${settings[i]} differs between $name_a and $name_b"
            failures=$((failures + 1))
        fi
    done

    echo "renders: ${#settings[@]}, differing: $failures"
    ((failures == 0))
}
