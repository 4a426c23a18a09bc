#!/usr/bin/env bash
# Audacity applies the LV2 from its effect dialog, driven with the mouse as
# a musician works in it (audacity_effect_dialog.py says what is done and
# checked): here the X server and its window manager (on-xvfb.sh), the test
# loop, and Audacity's files in a scratch home: its settings (no welcome
# dialog, English menus, no metadata dialog on export, the export folder and
# the project's working files in the scratch folder) and the LV2, found
# first where Audacity looks (LV2_PATH, then ~/.lv2). Audacity 3.2 scans the
# plug-ins it has not seen as it starts and enables each one it can load,
# without asking.
#
#   audacity-applies-the-lv2.sh LV2_BUNDLE SIGNAL_TOOL RENDER_TOOL ARTEFACTS_DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../../scripts/lib/checks.sh"
needs "audacity, xvfb, openbox, xdotool, x11-utils, x11-apps, tesseract-ocr, python3" \
    audacity Xvfb openbox xdotool xwininfo xwd tesseract python3
needs_version audacity 3.2.4
if [[ -z ${TARNWICK_ON_XVFB:-} ]]; then
    exec env TARNWICK_ON_XVFB=1 "$here/../../x11/on-xvfb.sh" --screen 1600x1000x24 "$0" "$@"
fi
bundle=$(cd "$1" && pwd) signal=$2 render=$3 artefacts=$4
rm -rf "$artefacts" && mkdir -p "$artefacts"
make_scratch

export HOME=$scratch/home
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME
mkdir -p "$HOME/.lv2" "$HOME/.config/audacity" "$scratch/lv2" "$scratch/export" "$scratch/project"
ln -s "$bundle" "$HOME/.lv2/TARNWICK.lv2"
ln -s "$bundle" "$scratch/lv2/TARNWICK.lv2"
# Before any other TARNWICK the machine may have installed.
export LV2_PATH=$scratch/lv2

"$signal" "$scratch/in.wav" 3 >/dev/null || { fail "the test loop was not written"; finish "Audacity"; }

# Audacity 3.2 keeps its settings in ~/.config/audacity (~/.audacity-data
# only where that exists). The version keys say the settings are 3.2.4's
# own: without them Audacity takes them for older ones and removes the
# welcome dialog's setting, as for an upgrade from before 3.2.
cat >"$HOME/.config/audacity/audacity.cfg" <<EOF
PrefsVersion=1.1.1r1
[Version]
Major=3
Minor=2
Micro=4
[GUI]
ShowSplashScreen=0
[Locale]
Language=en
[AudioFiles]
ShowId3Dialog=0
[Directories]
TempDir=$scratch/project
[Directories/Export]
Default=$scratch/export
EOF

python3 "$here/audacity_effect_dialog.py" "$bundle" "$scratch/in.wav" "$scratch/export" "$render" "$artefacts"
status=$?
cp "$HOME/.config/audacity/"*.cfg "$artefacts/" 2>/dev/null
((status == 0)) || fail "Audacity did not apply the LV2 as a musician would"
finish "Audacity" "Audacity applied the LV2 from its effect dialog"
