#!/usr/bin/env bash
# jalv, Debian's command-line LV2 host, runs the LV2 build under a JACK server
# of its own on JACK's dummy backend (no sound card): four seconds with every
# parameter set from its command line, then SIGINT, as a user's Ctrl-C. jalv
# must take every setting and exit cleanly, and JACK must report no xrun or
# process error. Neither runs with real-time priority here, so a burst of load
# on the machine can cost a cycle whatever the plug-in does: a run with xruns
# is tried again, up to three runs, and every run is reported. On its console
# jalv must also list every factory preset and apply one.
#
#   jalv-runs-the-lv2.sh LV2_BUNDLE PRESET_DATA.json (to count the presets)
set -uo pipefail
source "$(dirname "$0")/../../scripts/lib/checks.sh"
needs "jalv, jackd2, python3" jalv jackd jack_lsp python3
bundle=$(cd "$1" && pwd)
preset_count=$(python3 -c 'import json, sys; print(len(json.load(open(sys.argv[1]))))' "$2")
make_scratch
export LV2_PATH=$(dirname "$bundle") # only the bundle under test
export HOME=$scratch

# One run: jackd up, jalv for four seconds, jackd down. Writes what failed
# into $scratch/problems.
run() {
    local problems=()
    start_jack 48000 2048 "$scratch/jackd.log" || problems+=("the JACK server did not come up")

    # jalv quits at the end of its standard input: it gets one that stays
    # open longer than the run.
    timeout --preserve-status -s INT 4 timeout -k 2 10 \
        jalv -c RUIN=0.6 -c VIBE=2 -c MIX=80 -c WIDTH=120 -c FREEZE=1 urn:zobra:tarnwick \
        < <(sleep 1; printf 'presets\npreset urn:zobra:tarnwick:preset:frozen-pad\n'; sleep 7) >"$scratch/jalv.log" 2>&1
    local status=$?
    stop_jack

    # Status 0 after SIGINT: jalv ended itself (Debian 12's says "Exiting...",
    # Debian 13's nothing); one that hung was killed with another status.
    ((status == 0)) || problems+=("jalv ended with status $status after SIGINT")
    grep -q "^JACK Name:    TARNWICK" "$scratch/jalv.log" || problems+=("jalv did not run the plug-in as a JACK client")
    for setting in "RUIN = 0.6" "VIBE = 2.0" "MIX = 80.0" "WIDTH = 120.0" "FREEZE = 1.0"; do
        grep -q "^$setting" "$scratch/jalv.log" || problems+=("jalv did not set $setting")
    done
    local listed
    listed=$(grep -cE "urn:zobra:tarnwick:preset:[a-z-]+ \(.+\)$" "$scratch/jalv.log")
    ((listed == preset_count)) || problems+=("jalv listed $listed of the $preset_count factory presets")
    grep -qiE "warning|error" "$scratch/jalv.log" && problems+=("jalv reported: $(grep -iE 'warning|error' "$scratch/jalv.log")")
    grep -qiE "xrun|process error" "$scratch/jackd.log" && problems+=("xruns: $(grep -ciE 'xrun' "$scratch/jackd.log") lines from JACK")

    printf '%s\n' "${problems[@]}" | grep . >"$scratch/problems"
}

for attempt in 1 2 3; do
    run
    problems=$(cat "$scratch/problems")

    if [[ -z $problems ]]; then
        echo "run $attempt: jalv ran the plug-in for 4 s with every setting, exited cleanly, no xrun"
        exit 0
    fi

    echo "run $attempt: $problems"
    # Only xruns are worth another run; anything else is the plug-in's or jalv's.
    grep -qv "^xruns:" <<<"$problems" && break
done

echo "FAIL"
echo "--- jalv"; cat "$scratch/jalv.log"; echo "--- jackd"; cat "$scratch/jackd.log"
exit 1
