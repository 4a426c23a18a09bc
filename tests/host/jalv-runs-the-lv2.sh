#!/usr/bin/env bash
# jalv, Debian's command-line LV2 host, runs the LV2 build under a JACK server
# of its own on JACK's dummy backend (no sound card), with every parameter
# set from its command line: it must take every setting, list every factory
# preset on its console and apply one, run four seconds without an xrun or
# a process error, and exit cleanly on SIGINT, as on a user's Ctrl-C. Where
# the machine allows it the server and jalv's audio thread run with
# real-time scheduling, as on a musician's machine, so that other work on
# the machine cannot make a cycle late; without it an xrun says nothing of
# the plug-in, and xruns are reported but not failed.
#
#   jalv-runs-the-lv2.sh LV2_BUNDLE PRESET_DATA.json (to count the presets)
set -uo pipefail
source "$(dirname "$0")/../../scripts/lib/checks.sh"
needs "jalv, jackd2, coreutils, python3" jalv jackd jack_lsp stdbuf chrt python3
bundle=$(cd "$1" && pwd)
preset_count=$(python3 -c 'import json, sys; print(len(json.load(open(sys.argv[1]))))' "$2")
make_scratch
export LV2_PATH=$(dirname "$bundle") # only the bundle under test
export HOME=$scratch

realtime=
chrt --fifo 10 true 2>/dev/null && realtime=realtime
start_jack 48000 2048 "$scratch/jackd.log" $realtime || { echo "FAIL"; exit 1; }

# The log shows a line matching the pattern, within 30 seconds (a bound on a
# failure, not a wait).
logged() { # pattern
    local _
    for _ in $(seq 300); do
        grep -qE "$1" "$scratch/jalv.log" && return 0
        kill -0 "$jalv" 2>/dev/null || break
        sleep 0.1
    done
    grep -qE "$1" "$scratch/jalv.log"
}

# jalv reads its console commands from a pipe the test keeps open: jalv
# quits at the end of its standard input.
mkfifo "$scratch/console"
# Its console lines reach the log as it writes them.
stdbuf -oL jalv -c RUIN=0.6 -c VIBE=2 -c MIX=80 -c WIDTH=120 -c FREEZE=1 urn:zobra:tarnwick <"$scratch/console" >"$scratch/jalv.log" 2>&1 &
jalv=$!
exec {console}>"$scratch/console"

logged "^FREEZE = 1" || fail "jalv did not start the plug-in with its settings"
trap '' PIPE # a jalv that has ended is reported below, not by a signal here
printf 'presets\npreset urn:zobra:tarnwick:preset:frozen-pad\n' >&$console
# Frozen Pad's RUIN, printed once jalv has applied it.
logged "RUIN = 0\.45" || fail "jalv did not apply the preset Frozen Pad"
xruns_before=$(grep -ciE "xrun" "$scratch/jackd.log")
sleep 4 # the four seconds of audio over which xruns are counted
xruns=$(($(grep -ciE "xrun" "$scratch/jackd.log") - xruns_before))

kill -INT $jalv
timeout 10 tail --pid=$jalv -f /dev/null || { kill -9 $jalv; fail "jalv did not end within 10 s of SIGINT"; }
wait $jalv
status=$?
exec {console}>&-
stop_jack

# Status 0 after SIGINT: jalv ended itself (Debian 12's says "Exiting...",
# Debian 13's nothing).
((status == 0)) || fail "jalv ended with status $status after SIGINT"
grep -q "^JACK Name:    TARNWICK" "$scratch/jalv.log" || fail "jalv did not run the plug-in as a JACK client"
for setting in "RUIN = 0.6" "VIBE = 2.0" "MIX = 80.0" "WIDTH = 120.0" "FREEZE = 1.0"; do
    grep -q "^$setting" "$scratch/jalv.log" || fail "jalv did not set $setting"
done
listed=$(grep -cE "urn:zobra:tarnwick:preset:[a-z-]+ \(.+\)$" "$scratch/jalv.log")
((listed == preset_count)) || fail "jalv listed $listed of the $preset_count factory presets"
grep -qiE "warning|error" "$scratch/jalv.log" && fail "jalv reported: $(grep -iE 'warning|error' "$scratch/jalv.log")"
grep -qiE "process error" "$scratch/jackd.log" && fail "JACK reported process errors: $(grep -iE 'process error' "$scratch/jackd.log")"
if ((xruns > 0)); then
    if [[ -n $realtime ]]; then
        fail "$xruns xrun lines from JACK over the four seconds, with real-time scheduling"
    else
        echo "without real-time scheduling: $xruns xrun lines from JACK over the four seconds (not judged)"
    fi
fi

if ((failures > 0)); then
    echo "--- jalv"; cat "$scratch/jalv.log"; echo "--- jackd"; cat "$scratch/jackd.log"
fi
finish "jalv" "jalv ran the plug-in with every setting, listed $listed presets and applied one, ran 4 s ${realtime:+in real time }without an xrun and exited cleanly"
