#!/usr/bin/env bash
# MusE's windows driven with mouse and keys, for the LV2 (muse_window.py says
# what is done and checked): here the X server and its window manager
# (on-xvfb.sh), a JACK server of the test's own on the dummy backend, and
# MusE's files in a scratch folder: its configuration, with the bundle's
# folder as its only plug-in folder, and a copy of the project it opens.
#
# MusE runs on JACK: on its own dummy driver it needs the ALSA sequencer and
# a real-time clock (/dev/rtc or /dev/snd/timer), which a machine without a
# sound card lacks; under JACK it needs neither.
#
#   muse-window.sh LV2_BUNDLE ARTEFACTS
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../../scripts/lib/checks.sh"
needs "muse, jackd2, xvfb, openbox, xdotool, x11-utils, x11-apps, python3" \
    muse jackd jack_lsp Xvfb openbox xdotool xwininfo xprop xwd python3
needs_version muse 4.1.0
if [[ -z ${TARNWICK_ON_XVFB:-} ]]; then
    exec env TARNWICK_ON_XVFB=1 "$here/../../x11/on-xvfb.sh" --screen 2400x1000x24 "$0" "$@"
fi
bundle=$(realpath "$1") artefacts=$2
make_scratch
rm -rf "$artefacts" && mkdir -p "$artefacts"

# The bundle as it is at the start: a rebuild while the test runs does not
# change what MusE loads.
mkdir -p "$scratch/lv2" "$scratch/none" "$scratch/tmp" "$scratch/home/.config/MusE/MusE" "$scratch/project"
cp -r "$bundle" "$scratch/lv2/"
cp "$here/tarnwick.med" "$scratch/project/"
start_jack 48000 1024 "$scratch/jackd.log" || { echo "FAIL: JACK did not start"; exit 1; }

home_in_scratch
# MusE's own defaults but for these: the bundle's folder is the only folder
# it scans (an empty one for the other formats), and no splash screen or
# tip of the day stands over its windows.
cat >"$XDG_CONFIG_HOME/MusE/MusE/MusE-seq.cfg" <<EOF
<?xml version="1.0"?>
<muse version="3.3">
  <configuration>
    <pluginLv2PathList>$scratch/lv2</pluginLv2PathList>
    <pluginLadspaPathList>$scratch/none</pluginLadspaPathList>
    <pluginDssiPathList>$scratch/none</pluginDssiPathList>
    <pluginVstsPathList>$scratch/none</pluginVstsPathList>
    <pluginLinuxVstsPathList>$scratch/none</pluginLinuxVstsPathList>
    <showSplashScreen>0</showSplashScreen>
    <didYouKnow>0</didYouKnow>
  </configuration>
</muse>
EOF

python3 "$here/muse_window.py" "$scratch/project/tarnwick.med" "$artefacts"
status=$?
((status == 0)) || cp "$scratch/jackd.log" "$artefacts/" 2>/dev/null
exit $status
