#!/usr/bin/env bash
# PipeWire's filter-chain (module-filter-chain, of PipeWire 0.3.65 in Debian
# 12) runs the LV2 in a PipeWire daemon of the script's own: headless, in a
# scratch runtime folder, with no session manager and no sound card, on
# PipeWire's dummy driver (pipewire.conf beside this script). pw-play plays
# the test loop into the chain, a pipe sink records what comes out:
# - with RUIN 0.8 and VIBE Digital from the chain's configuration, the
#   plug-in must give the renderer's samples, and not its input;
# - a RUIN of 0.2 set live with pw-cli (the chain's control
#   "tarnwick:RUIN") must reach the sound: from the block where it landed,
#   the samples must be the renderer's with the same change there.
#
# Without a transport the plug-in's own 120 bpm cycle starts at its first
# sample, so the renderer must get exactly the samples the plug-in got from
# its first on, leading silence included. PipeWire gives no latency inside
# the chain, but pw-play is no real-time stream: it fills its buffers on its
# main loop, a cycle ahead, so its first cycle (and any cycle it comes late
# to) reaches the plug-in as silence. The chain therefore gives, beside the
# plug-in's output, a copy of its input in the same frames, and the
# recording starts at the plug-in's first cycle (see pipewire.conf): the
# renderer renders that copy, from the recording's first frame, in the
# daemon's 1,024-sample cycles.
#
#   pipewire-runs-the-lv2.sh LV2_BUNDLE SIGNAL_TOOL RENDER_TOOL
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../../scripts/lib/checks.sh"
needs "pipewire, pipewire-bin, python3" pipewire pw-cli pw-dump pw-link pw-play python3
needs_version pipewire-bin 0.3.65
for module in filter-chain pipe-tunnel; do
    compgen -G "/usr/lib*/pipewire-0.3/libpipewire-module-$module.so" >/dev/null \
        || compgen -G "/usr/lib/*/pipewire-0.3/libpipewire-module-$module.so" >/dev/null \
        || { echo "skipped: PipeWire's $module module not found (Debian: libpipewire-0.3-modules)"; exit 77; }
done
bundle=$(cd "$1" && pwd) signal=$2 render=$3
graph=$here/graph.py
make_scratch
seconds=10       # the test loop's length
change_after=5   # seconds of it rendered at RUIN 0.8 before RUIN 0.2 is sent
block=1024       # the daemon's cycle (pipewire.conf)

# Every client finds only this daemon, by its own name in the scratch folder.
mkdir -m 700 "$scratch/run"
export XDG_RUNTIME_DIR=$scratch/run PIPEWIRE_RUNTIME_DIR=$scratch/run PIPEWIRE_REMOTE=tarnwick-test
export XDG_CONFIG_HOME=$scratch/config XDG_STATE_HOME=$scratch/state HOME=$scratch
unset PIPEWIRE_CONFIG_DIR PIPEWIRE_CONFIG_NAME PIPEWIRE_LATENCY PIPEWIRE_QUANTUM PIPEWIRE_RATE PIPEWIRE_PROPS PIPEWIRE_NODE
log=$scratch/pipewire.log
ports='adapter.auto-port-config = { mode = dsp position = preserve }'

# Programs of the script's own, ended at exit, each by its process id.
started=()
stop_all() {
    local pid
    for pid in "${started[@]}"; do
        kill "$pid" 2>/dev/null
        timeout 10 tail --pid="$pid" -f /dev/null || kill -9 "$pid" 2>/dev/null
    done
}
at_exit stop_all
# Ends the script on a failure that leaves nothing more to check.
give_up() { # what went wrong
    fail "$1"
    echo "--- the daemon's log:"; tail -n 30 "$log"
    finish "PipeWire"
}

"$signal" "$scratch/loop24.wav" $seconds >/dev/null || give_up "the test loop was not written"
# pw-play's last cycle, where the file does not fill it, never reaches the
# chain: the file it plays ends in a cycle of silence.
python3 "$graph" to-float "$scratch/loop24.wav" "$scratch/loop.wav" \
    && python3 "$graph" to-float "$scratch/loop24.wav" "$scratch/played.wav" $block \
    || give_up "the test loop was not read"

(cd "$scratch" && LV2_PATH=$(dirname "$bundle") exec pipewire -c "$here/pipewire.conf") >"$log" 2>&1 &
daemon=$!
started+=("$daemon")
version=$(pipewire --version | sed -n 's/^Linked with libpipewire //p')
python3 "$graph" node tarnwick.in 2 any 60 >/dev/null && python3 "$graph" node tarnwick.out 4 any 60 >/dev/null \
    && python3 "$graph" node tarnwick.test.recorder 4 any 60 >/dev/null \
    || give_up "the filter-chain's or the pipe sink's nodes did not come up"
echo "passed: PipeWire $version runs headless, in a runtime folder of its own, on its dummy driver, with the filter-chain's nodes up"

# The recorder first: four channels, the plug-in's two, then the copy of its input.
recording=$scratch/recording.raw
python3 "$graph" drain "$scratch/recording.fifo" "$recording" &
started+=("$!")
python3 "$graph" recorded "$recording" 0 60 >/dev/null || give_up "the recorder's FIFO was not opened"
for port in FL FR RL RR; do
    pw-link tarnwick.out:output_$port tarnwick.test.recorder:playback_$port || give_up "pw-link did not link the recorder's $port"
done
python3 "$graph" links tarnwick.out tarnwick.test.recorder 4 60 >/dev/null \
    && python3 "$graph" node tarnwick.test.recorder 4 running 60 >/dev/null \
    || give_up "the recorder did not start"

# Then the player; it plays from the moment it is linked.
pw-play --target 0 -P "{ node.name = tarnwick.test.player $ports }" "$scratch/played.wav" >"$scratch/pw-play.log" 2>&1 &
player=$!
started+=("$player")
python3 "$graph" node tarnwick.test.player 2 any 60 >/dev/null || give_up "pw-play's node did not come up"
for port in FL FR; do
    pw-link tarnwick.test.player:output_$port tarnwick.in:input_$port || give_up "pw-link did not link the player's $port"
done

# RUIN 0.2, live, once the plug-in has made $change_after seconds: all it
# made before the change was sent must be RUIN 0.8's.
before=$(python3 "$graph" recorded "$recording" $((change_after * 48000)) 120) \
    || give_up "the recording did not reach $change_after seconds: $before"
filter=$(python3 "$graph" node tarnwick.in 2 any 30) || give_up "the chain's input node went away"
pw-cli set-param "$filter" Props '{ params = [ "tarnwick:RUIN" 0.2 ] }' >"$scratch/pw-cli.log" 2>&1 \
    || { cat "$scratch/pw-cli.log"; give_up "pw-cli set-param failed"; }
taken=$(python3 "$graph" param tarnwick.in tarnwick:RUIN 0.2 30) || fail "the chain's Props did not take RUIN 0.2: $taken"

# Complete once pw-play has played to its end and the recording holds it.
timeout 120 tail --pid=$player -f /dev/null || give_up "pw-play did not end"
wait $player || give_up "pw-play failed: $(cat "$scratch/pw-play.log")"
complete=$(python3 "$graph" tail "$recording" "$scratch/loop.wav" 60) \
    || give_up "the recording does not hold the loop's end: $complete"

read -r frames start silent ahead < <(python3 "$graph" split "$recording" "$scratch/given.wav" "$scratch/made.wav" "$scratch/loop.wav" $block)
[[ -n ${ahead:-} ]] || give_up "the recording could not be read"
echo "PipeWire $version: the plug-in ran $frames frames; the loop reached it after $start samples of silence"
[[ $silent == - ]] || echo "note: pw-play came late to the cycles at frames $silent: the plug-in got silence there (and so does the renderer)"
# Where the loop jumps ahead in the recorded input, either the plug-in never
# got those blocks (then the renderer does not either) or the recording
# lacks what the plug-in did with them: a failure below then says so, and
# why: the FIFO came to be full, its reader late, or, where it never did,
# the cycles were lost in the graph (a cycle run late, an xrun).
lacking=
if [[ $ahead != - ]]; then
    read -r most size <"$recording.fill"
    if ((most + 4 * block * 4 > size)); then
        why="the recorder's FIFO came to be full ($most of its $size bytes), its reader late"
    else
        why="the recorder's FIFO never held more than $most of its $size bytes: PipeWire ran a cycle late and lost one, its audio thread $(python3 "$graph" realtime $daemon) real-time scheduling"
    fi
    lacking=" (the loop in the recorded input jumps ahead at frames $ahead, and where the recording lacks cycles that the plug-in ran, $why)"
fi

render_it() { # output, extra options
    local out=$1
    shift
    "$render" --quiet --plugin "$bundle" --in "$scratch/given.wav" --transport none --block $block \
        --set RUIN=0.8 --set VIBE=Digital "$@" --out "$out" || give_up "the renderer failed"
}
render_it "$scratch/rendered-0.8.wav"

# 2. RUIN 0.8 and Digital from the configuration, until the change.
read -r left landing < <(python3 "$graph" landing "$scratch/made.wav" "$scratch/rendered-0.8.wav" $block)
[[ -n ${left:-} ]] || give_up "the plug-in's output could not be compared"
[[ $left == none ]] && landing=$frames
difference=$(python3 "$graph" difference "$scratch/rendered-0.8.wav" "$scratch/made.wav" 0 "$landing")
change=$(python3 "$graph" difference "$scratch/given.wav" "$scratch/made.wav" 0 "$landing")
if [[ $left != none ]] && ((left < before)); then
    fail "the plug-in's output left the renderer's at frame $left, before RUIN 0.2 was sent (at frame $before or later)$lacking"
elif python3 -c "import sys; sys.exit(0 if $difference <= 1e-6 and $change > 0.05 else 1)"; then
    echo "passed: RUIN 0.8 and VIBE Digital from the chain's configuration give the renderer's samples for the first $landing frames (differing by $difference, from the input by $change)"
else
    fail "with RUIN 0.8 and Digital the plug-in's samples differ from the renderer's by $difference, from its input by $change$lacking"
fi

# 3. RUIN 0.2 from pw-cli, from the block where it landed: the block that
# holds the first sample it changed, or where the change made no difference
# at first (a quiet start of a block), the block before.
if [[ $left != none ]] && ((left >= before)); then
    matched=
    for at in $landing $((landing - block)); do
        ((at >= before / block * block)) || continue
        render_it "$scratch/rendered-$at.wav" --change "$at:RUIN=0.2"
        difference=$(python3 "$graph" difference "$scratch/rendered-$at.wav" "$scratch/made.wav" 0 "$frames")
        python3 -c "import sys; sys.exit(0 if $difference <= 1e-6 else 1)" && { matched=$at; break; }
    done
    if [[ -n $matched ]]; then
        echo "passed: RUIN 0.2 set live with pw-cli (control tarnwick:RUIN) gives the renderer's samples with RUIN 0.2 from frame $matched on (sent once the recording held $before frames; differing by $difference)"
    else
        read -r left _ < <(python3 "$graph" landing "$scratch/made.wav" "$scratch/rendered-$landing.wav" $block)
        fail "after RUIN 0.2 landed at frame $landing the plug-in's samples leave the renderer's at frame $left$lacking"
    fi
elif [[ $left == none ]]; then
    fail "RUIN 0.2 never reached the sound: all of it is RUIN 0.8's"
fi
finish "PipeWire" "PipeWire $version's filter-chain ran the LV2 by its configuration and by pw-cli to the renderer's samples"
