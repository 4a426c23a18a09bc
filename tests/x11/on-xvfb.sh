#!/usr/bin/env bash
# Runs a program on a virtual screen (Xvfb) under a window manager (openbox),
# as the tests that open windows need: the framework asks windows for the
# window manager's properties, which a bare X server does not know. Ends as
# skipped where the machine lacks either.
#
#   on-xvfb.sh PROGRAM [ARGUMENTS...]
set -uo pipefail
for tool in xvfb-run openbox; do
    command -v $tool >/dev/null || { echo "skipped: $tool not found (Debian: xvfb, xauth, openbox)"; exit 77; }
done
if [[ -z ${TARNWICK_ON_XVFB:-} ]]; then
    exec env TARNWICK_ON_XVFB=1 xvfb-run -a "$0" "$@"
fi
openbox >/dev/null 2>&1 &
manager=$!
# The window manager is there once it has taken the screen's root window.
for _ in $(seq 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done
"$@"
status=$?
kill $manager
exit $status
