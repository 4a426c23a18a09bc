#!/usr/bin/env bash
# Ardour, headless, keeps values set right after the plug-in is inserted, as
# a script, a template or a session tool sets them: for each format, ROUNDS
# new sessions (in six Ardour processes side by side), each with the
# plug-in inserted on a track, RUIN, VIBE, MIX and WIDTH set at once and the
# session saved at once; each session reopened in another Ardour process
# must show the values set, and the plug-in must run with them: the VST3's
# values in Ardour come from its restored state, the LV2's from Ardour's own
# port values, so there the plug-in's state, saved again once it has run,
# must hold them too.
#
#   ardour-keeps-what-a-script-sets.sh VST3_BUNDLE LV2_BUNDLE ROUNDS
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
vst3=$(cd "$1" && pwd) lv2=$(cd "$2" && pwd) rounds=$3
source "$here/../../../scripts/lib/checks.sh"
make_scratch

. "$here/environment.sh"
ardour_environment "$scratch" "$vst3" "$lv2"
ardour_scan_vst3 "$vst3" || fail "Ardour's VST3 scanner failed on the bundle"

# Normalised: RUIN 0.5, VIBE Tube, MIX 25 %, WIDTH 30 %, FREEZE off.
settings=RUIN=0.5,VIBE=0.5,MIX=0.25,WIDTH=0.2
expected="RUIN 0.500000 VIBE 0.500000 MIX 0.250000 WIDTH 0.200000 FREEZE 0.000000"
expected_state="FREEZE 0 MIX 25 RUIN 0.5 VIBE 1 WIDTH 30"
# Ardour takes a second to start each session; processes side by side share
# that wait.
processes=6

for format in VST3 LV2; do
    plugin=$([[ $format == VST3 ]] && echo TARNWICK || echo urn:zobra:tarnwick)
    for ((p = 0; p < processes; p++)); do
        share=$(((rounds + processes - 1 - p) / processes))
        ((share > 0)) && lua inserted "$scratch/$format/$p" tarnwick "$format" "$plugin" "$settings" "$share" >"$scratch/$format-inserted-$p.txt" &
    done
    wait
    for ((p = 0; p < processes; p++)); do
        share=$(((rounds + processes - 1 - p) / processes))
        ((share > 0)) && lua reopened "$scratch/$format/$p" tarnwick "$share" >"$scratch/$format-reopened-$p.txt" &
    done
    wait

    kept=0 lost=()
    for ((p = 0; p < processes; p++)); do
        share=$(((rounds + processes - 1 - p) / processes))
        for ((round = 1; round <= share; round++)); do
            shown=$(sed -n "s/^round $round value //p" "$scratch/$format-reopened-$p.txt" | paste -sd ' ')
            if [[ $format == LV2 && "$shown" == "$expected" ]]; then
                held=
                state=$(ls -t "$scratch/$format/$p/$round"/plugins/*/state*/state.ttl 2>/dev/null | head -n 1)
                [[ -n $state ]] && held=$(python3 "$here/../../tools/measure.py" lv2-state "$state")
                [[ "${held:-}" == "$expected_state" ]] || shown="$shown, but the plug-in's saved state holds ${held:-nothing}"
            fi
            if [[ "$shown" == "$expected" ]]; then
                kept=$((kept + 1))
            else
                lost+=("${shown:-nothing: $(tail -n 3 "$scratch/$format-inserted-$p.txt" "$scratch/$format-reopened-$p.txt" | tr '\n' ' ')}")
            fi
        done
    done
    echo "$format: $kept of $rounds sessions reopened with the values set"
    ((${#lost[@]} == 0)) || fail "$format: ${#lost[@]} of $rounds sessions reopened with other values, such as '${lost[0]}'"
done

finish "Ardour, values set right after insertion" "every session kept its values in both formats"
