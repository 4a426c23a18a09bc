#!/usr/bin/env bash
# Ardour's window driven with mouse and keys, for the VST3 and the LV2
# (ardour_window.py says what is done and checked): here the X server and
# its window manager (on-xvfb.sh), and Ardour's files in a scratch folder:
# its configuration (the dummy backend started without asking, the
# plug-ins scanned, no first-run wizard), the VST3 presets where VST3 hosts
# look for them.
#
#   ardour-window.sh VST3_BUNDLE LV2_BUNDLE SNAPSHOT_TOOL PRESET_TOOL VST3_PRESET_FOLDER PRESET_DATA ARTEFACTS
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
for tool in Xvfb openbox xdotool xwininfo xwd python3; do
    command -v $tool >/dev/null || { echo "skipped: $tool not found (Debian: xvfb, openbox, xdotool, x11-utils, x11-apps, python3)"; exit 77; }
done
if [[ -z ${TARNWICK_ON_XVFB:-} ]]; then
    exec env TARNWICK_ON_XVFB=1 "$here/../../x11/on-xvfb.sh" --screen 1600x1000x24 "$0" "$@"
fi
vst3=$(cd "$1" && pwd) lv2=$(cd "$2" && pwd) snapshot=$3 preset_tool=$4 presets=$5 preset_data=$6 artefacts=$7
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
rm -rf "$artefacts" && mkdir -p "$artefacts"

. "$here/environment.sh"
ardour_environment "$scratch" "$vst3" "$lv2"
ardour_scan_vst3 "$vst3" || { echo "FAIL: Ardour's VST3 scanner failed on the bundle"; exit 1; }
mkdir -p "$HOME/.vst3/presets/Zobra"
cp -r "$presets" "$HOME/.vst3/presets/Zobra/TARNWICK"

ardour_config_extra='  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="Normal Speed" device="Silence" input-device="" output-device=""
               sample-rate="48000" buffer-size="1024" n-periods="2" input-latency="0" output-latency="0"
               input-channels="0" output-channels="0" lm-input="" lm-output="" active="1" use-buffered-io="0"
               midi-option="" last-used="1"><MIDIDevices/></State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>'
ardour_config try-autostart-engine=1 hide-dummy-backend=0 plugin-cache-version=${ardour_major}002
# The window is read once it is still: its alert buttons ("No Align" when
# a track's inputs differ in latency, as they sometimes do on the dummy
# backend) stay lit instead of blinking.
cat >"$scratch/config/$ardour/ui_config" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <UI>
    <Option name="open-gui-after-adding-plugin" value="0"/>
    <Option name="blink-alert-indicators" value="0"/>
  </UI>
</Ardour>
XML
touch "$scratch/config/$ardour/.a$ardour_major" # no first-run wizard
# Ardour 8 warns in a dialog of the locked-memory limit unless told not to.
cat >"$scratch/config/$ardour/instant.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<instant>
  <no-memory-warning/>
</instant>
XML

TARNWICK_ARDOUR_LIB=$lib python3 "$here/ardour_window.py" "$vst3" "$lv2" "$snapshot" "$preset_tool" "$preset_data" "$artefacts"
