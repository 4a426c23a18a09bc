#!/usr/bin/env bash
# Runs a program on a virtual screen (Xvfb) of its own, under a window manager
# (openbox) unless --bare: the framework asks windows for the window manager's
# properties, which a bare X server does not know, and a window test run
# without one fails on an X error instead of on what it checks. Ends as
# skipped where the machine lacks a tool.
#
# The server takes the first free display from :99 on, and a display taken
# by a server started at the same moment makes it try the next (X's own
# lock decides; displays below stay free: programs of the framework that
# find no DISPLAY try :0). The window manager is waited for until it has
# taken the screen and handles events, and started again if it ended before
# that; a screen without one fails the test.
#
#   on-xvfb.sh [--screen WIDTHxHEIGHTxDEPTH] [--bare] PROGRAM [ARGUMENTS...]
set -uo pipefail
screen=1280x1024x24 manager_tool=openbox
while [[ $# -gt 0 ]]; do
    case $1 in
        --screen) screen=$2; shift 2 ;;
        --bare) manager_tool=; shift ;;
        *) break ;;
    esac
done
for tool in Xvfb ${manager_tool:+xprop $manager_tool}; do
    command -v $tool >/dev/null || { echo "skipped: $tool not found (Debian: xvfb, x11-utils, openbox)"; exit 77; }
done

scratch=$(mktemp -d)
server= manager=
stop() {
    [[ -z $manager ]] || kill $manager 2>/dev/null
    [[ -z $server ]] || kill $server 2>/dev/null
    wait 2>/dev/null
    rm -rf "$scratch"
}
trap stop EXIT

start_server() { # display number; whether the server runs there
    Xvfb ":$1" -displayfd 3 -nolisten tcp -screen 0 "$screen" 3>"$scratch/display" >"$scratch/xvfb.log" 2>&1 &
    server=$!
    for _ in $(seq 200); do
        grep -q '^[0-9]' "$scratch/display" 2>/dev/null && return 0
        kill -0 $server 2>/dev/null || break
        sleep 0.05
    done
    kill $server 2>/dev/null; wait $server 2>/dev/null; server=
    return 1
}
display=
for number in $(seq 99 199); do
    start_server $number && { display=$number; break; }
done
[[ -n $display ]] || { echo "FAIL: Xvfb did not start: $(cat "$scratch/xvfb.log")"; exit 1; }
export DISPLAY=:$display
unset XAUTHORITY

manager_has_the_screen() {
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}
desktops_named() {
    xprop -root _NET_DESKTOP_NAMES 2>/dev/null | grep -q ' = '
}
# openbox claims the screen well before it handles events, and the events
# that arrive meanwhile it reads into a queue of its own, then sleeps on its
# connection until something new comes: a window mapped in that time stays
# unmapped. So the manager must also answer from its event loop, here by
# naming the desktops again once their names (which it sets as it starts)
# are taken away, while a property of ours changes until then to wake it.
manager_answers() {
    local n
    for n in $(seq 200); do
        desktops_named && break
        kill -0 $manager 2>/dev/null || return 1
        sleep 0.05
    done
    desktops_named || return 1
    xprop -root -remove _NET_DESKTOP_NAMES
    for n in $(seq 200); do
        desktops_named && return 0
        kill -0 $manager 2>/dev/null || return 1
        xprop -root -f _TARNWICK_ON_XVFB 32c -set _TARNWICK_ON_XVFB $n
        sleep 0.05
    done
    return 1
}
start_manager() {
    $manager_tool >>"$scratch/manager.log" 2>&1 &
    manager=$!
    for _ in $(seq 200); do
        manager_has_the_screen && { manager_answers; return; }
        kill -0 $manager 2>/dev/null || return 1
        sleep 0.05
    done
    return 1
}
if [[ -n $manager_tool ]]; then
    for try in 1 2 3; do
        start_manager && break
        kill $manager 2>/dev/null; wait $manager 2>/dev/null; manager=
        # What it set as it started would answer for the next one.
        xprop -root -remove _NET_SUPPORTING_WM_CHECK 2>/dev/null
        xprop -root -remove _NET_DESKTOP_NAMES 2>/dev/null
        [[ $try -lt 3 ]] || { echo "FAIL: $manager_tool did not take the screen and answer in 3 tries: $(cat "$scratch/manager.log")"; exit 1; }
    done
fi

"$@"
