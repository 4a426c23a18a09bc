#!/usr/bin/env bash
# Qtractor's window driven with mouse and keys, for the CLAP
# (qtractor_window.py says what is done and checked): here the X server and
# its window manager (on-xvfb.sh), a JACK server of the test's own on the
# dummy backend, the ALSA sequencer Qtractor's engine needs and a machine
# without a sound card lacks (nullseq.c, built here), and Qtractor's files in
# a scratch folder: its configuration, with the CLAP's folder as its only
# plug-in folder.
#
#   qtractor-window.sh CLAP_FILE ARTEFACTS
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../../scripts/lib/checks.sh"
needs "qtractor, jackd2, xvfb, openbox, xdotool, x11-utils, x11-apps, python3, gcc" \
    qtractor jackd jack_lsp Xvfb openbox xdotool xwininfo xwd python3 cc
needs_version qtractor 0.9.31
echo '#include <alsa/asoundlib.h>' | cc -E - >/dev/null 2>&1 ||
    { echo "skipped: ALSA's headers not found (Debian: libasound2-dev)"; exit 77; }
if [[ -z ${TARNWICK_ON_XVFB:-} ]]; then
    exec env TARNWICK_ON_XVFB=1 "$here/../../x11/on-xvfb.sh" --screen 1600x1000x24 "$0" "$@"
fi
clap=$(realpath "$1") artefacts=$2
make_scratch
rm -rf "$artefacts" && mkdir -p "$artefacts"

# The CLAP as it is at the start: a rebuild while the test runs does not
# change what Qtractor loads.
mkdir -p "$scratch/clap" "$scratch/none" "$scratch/tmp" "$scratch/home/.config/rncbc.org" "$scratch/home/sessions"
cp "$clap" "$scratch/clap/"
cc -shared -fPIC -o "$scratch/libnullseq.so" "$here/nullseq.c" || { echo "FAIL: nullseq.c does not build"; exit 1; }
start_jack 48000 1024 "$scratch/jackd.log" || { echo "FAIL: JACK did not start"; exit 1; }

# Everything Qtractor reads and writes stays in the scratch folder: its
# configuration, its plug-in cache and blacklist, its sessions.
home_in_scratch
# Qtractor's own defaults but for these: the CLAP's folder is the only folder
# it scans (an empty one for the other formats), the selection dialog lists
# every format, no auto-save, and its messages go to a log as well as to its
# window, its output to the test's log instead of that window.
cat >"$XDG_CONFIG_HOME/rncbc.org/Qtractor.conf" <<EOF
[AutoSave]
Enabled=false

[Default]
SessionDir=$HOME/sessions
PluginType=0

[Options]
Display\\StdoutCapture=false
Logging\\MessagesLog=true
Logging\\MessagesLogPath=$scratch/messages.log

[Plugins]
ClapPaths=$scratch/clap
LadspaPaths=$scratch/none
DssiPaths=$scratch/none
Vst2Paths=$scratch/none
Vst3Paths=$scratch/none
Lv2Paths=$scratch/none
EOF

python3 "$here/qtractor_window.py" "$scratch/clap/$(basename "$clap")" "$scratch/libnullseq.so" \
    "$scratch/messages.log" "$artefacts"
status=$?
((status == 0)) || cp "$scratch/jackd.log" "$artefacts/" 2>/dev/null
exit $status
