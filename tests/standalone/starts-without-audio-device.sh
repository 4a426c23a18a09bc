#!/usr/bin/env bash
# The standalone program on a machine without an audio device (as in CI):
# without a display it says so and ends with status 1; on a display (Xvfb) it
# opens its window, says why it is silent, and keeps running.
set -uo pipefail
program=$1
source "$(dirname "$0")/../../scripts/lib/checks.sh"
needs "xvfb, x11-utils" Xvfb xprop
make_scratch
export HOME=$scratch # its settings file goes here, not into the user's

env -u DISPLAY "$program" >"$scratch/no-display.txt" 2>&1
status=$?
[[ $status -eq 1 ]] || fail "without a display the status is $status, not 1"
grep -q "^tarnwick: error: cannot open a window: no X display could be reached" "$scratch/no-display.txt" \
    || fail "without a display it did not say why: $(cat "$scratch/no-display.txt")"

"$(dirname "$0")/../x11/on-xvfb.sh" --bare --screen 1024x768x24 bash -c '
    "$1" >"$2/on-display.txt" 2>&1 &
    pid=$!
    # Up once its window is on the screen, drawn and still: its message loop
    # has run past its start (it says why it is silent before it shows).
    window=$(python3 "$3/screen.py" shown TARNWICK 30) && python3 "$3/screen.py" drawn "$window" 30
    xwininfo -root -tree >"$2/windows.txt" 2>&1
    if kill -0 $pid 2>/dev/null; then echo running >"$2/state.txt"; kill $pid; fi
    wait $pid 2>/dev/null
    true' _ "$program" "$scratch" "$(dirname "$0")/../tools"

[[ "$(cat "$scratch/state.txt" 2>/dev/null)" == running ]] || fail "it did not keep running: $(cat "$scratch/on-display.txt")"
grep -q "^tarnwick: no audio device could be opened (.*); the window stays open without sound" "$scratch/on-display.txt" \
    || fail "it did not say why it is silent: $(cat "$scratch/on-display.txt")"
grep -q '"TARNWICK"' "$scratch/windows.txt" || fail "no window named TARNWICK: $(cat "$scratch/windows.txt")"

finish "the program without an audio device" \
    "standalone: exits 1 without a display; runs with its window and says why it is silent without an audio device"
