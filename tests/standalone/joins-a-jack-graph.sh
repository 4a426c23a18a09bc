#!/usr/bin/env bash
# The standalone program in a JACK graph: under a JACK server of the test's
# own (dummy backend, 48 kHz) and on Xvfb, with a saved state of the "Half-Beat
# Stutter" preset and a tempo of 90 bpm in its settings file, the program
# must join the graph by itself as the client "TARNWICK" with two inputs and
# two outputs. Then a sine (JACK's simple client) goes into its inputs and
# its outputs are recorded: the sine must come back processed, with the
# repeater's fades every half beat at 90 bpm (1/3 s), not at its standard
# 120 bpm (1/4 s).
#
#   joins-a-jack-graph.sh PROGRAM PRESET_MAKER PRESET_DATA (which give the state)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=$1 preset_maker=$2 preset_data=$3
source "$here/../../scripts/lib/checks.sh"
needs "jackd2, xvfb, python3" jackd jack_lsp jack_rec jack_simple_client Xvfb python3
make_scratch
export HOME=$scratch

state=$("$preset_maker" "$preset_data" --state "Half-Beat Stutter")
[[ -n $state ]] || { echo "FAIL: no saved state of Half-Beat Stutter"; exit 1; }
mkdir -p "$HOME/.config"
cat >"$HOME/.config/TARNWICK.settings" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="filterState" val="$state"/>
  <VALUE name="tempo" val="90.0"/>
</PROPERTIES>
XML

start_jack 48000 1024 "$scratch/jackd.log" || exit 1

# The test's own JACK client (tests/tools/jackwait.py) joins the graph before
# the program starts and leaves it after the program has ended: it waits for
# the ports as the server registers them and makes the connections. libjack
# can hang a client for good when it closes just as another client comes or
# goes, and the program opens and closes clients of its own as it looks for
# the server, so a new jack_lsp every tenth of a second while it starts hung
# it now and then. Nothing is assumed of when the program joins, before its
# window shows or after: the framework promises neither.
"$here/../x11/on-xvfb.sh" --bare --screen 1024x768x24 bash -c '
    scratch=$2 tools=$3
    coproc watch { python3 "$tools/jackwait.py" 30 2>"$scratch/jackwait.log"; }
    ask() { echo "$*" >&"${watch[1]}"; read -r answer <&"${watch[0]}"; }
    read -r joined <&"${watch[0]}"
    [[ $joined == joined ]] || { echo "the test could not join the JACK graph: $joined" >"$scratch/ports.txt"; exit 0; }
    "$1" >"$scratch/program.txt" 2>&1 &
    program=$!
    ask 4 "^TARNWICK:"
    tr " " "\n" <<<"$answer" >"$scratch/ports.txt"
    jack_simple_client >/dev/null 2>&1 &
    sine=$!
    ask 2 "^jack_simple_client:output"
    for channel in 1 2; do
        ask connect jack_simple_client:output$channel TARNWICK:in_$channel
        echo "$answer" >>"$scratch/connections.txt"
    done
    # The recorder writes its file from a ring buffer in a thread of its own;
    # a busy machine can starve that thread, and a full buffer drops samples.
    # Holding more than the three seconds, the buffer keeps every sample the
    # file gets.
    jack_rec -f "$scratch/out.wav" -d 3 -B 262144 TARNWICK:out_1 TARNWICK:out_2 >/dev/null 2>&1
    # One client leaves at a time, the waiting one last.
    kill $sine; wait $sine 2>/dev/null
    kill $program; wait $program 2>/dev/null
    eval "exec ${watch[1]}>&-"
    wait $watch_PID
    true' _ "$program" "$scratch" "$here/../tools"

ports=$(grep "^TARNWICK:" "$scratch/ports.txt" | sort | tr '\n' ' ')
connections=$(grep -c "^connected$" "$scratch/connections.txt" 2>/dev/null)
[[ "$ports" == "TARNWICK:in_1 TARNWICK:in_2 TARNWICK:out_1 TARNWICK:out_2 " ]] \
    || fail "the program's JACK ports are '$ports' ($(cat "$scratch/ports.txt")); it said: $(cat "$scratch/program.txt"); the waiting client said: $(cat "$scratch/jackwait.log")"
((connections == 2)) || fail "the sine reached $connections of the program's 2 inputs: $(cat "$scratch/connections.txt" 2>/dev/null)"
[[ -s "$scratch/out.wav" ]] || fail "nothing was recorded from its outputs"

if [[ -s "$scratch/out.wav" ]]; then
    result=$(python3 "$here/../tools/measure.py" fade-spacing "$scratch/out.wav")
    echo "recorded: $result"
    read -r level spacing _ <<<"$result"
    python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) > 0.05 else 1)" "$level" || fail "the outputs are silent (peak $level)"
    python3 -c "import sys; sys.exit(0 if abs(float(sys.argv[1]) - 1 / 3) < 0.01 else 1)" "$spacing" \
        || fail "the fades are $spacing s apart, not a half beat at 90 bpm (0.333 s)"
fi

finish "the program in a JACK graph" \
    "the program joined the JACK graph with 2 inputs and 2 outputs and passed the sine through its repeater at 90 bpm"
