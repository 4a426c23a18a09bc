#!/usr/bin/env bash
# Ardour's window, driven with mouse and keys as a musician works in it, on
# Xvfb under a window manager (openbox), for the VST3 and then the LV2:
#  1. a session with a stereo track (made headless) opens in Ardour's window,
#     on Ardour's dummy audio backend at 48 kHz;
#  2. in the mixer, a double-click in the track's empty processor box opens
#     Ardour's plug-in selector; TARNWICK of the format is found by name and
#     inserted;
#  3. a double-click on its entry in the mixer strip opens its window: the
#     plug-in's view must be 460 x 440 and look as the window picture tool
#     draws the plug-in (pixel by pixel);
#  4. after a click in the plug-in's window, the space bar must start
#     Ardour's transport (its clock moves), and after another, stop it; a
#     value typed into RUIN's box must still reach the plug-in;
#  5. a factory preset chosen from Ardour's preset menu in the plug-in's
#     window: the window must show a factory preset (a frozen Ardour leaves
#     its menu drawn there, and does not quit), and once saved, Ardour's
#     values must be that preset's;
#  6. closed; RUIN's automation set to Touch (headless); reopened: the
#     window must show the preset again (the LV2's with RUIN at 0: Ardour
#     sets an LV2 property to its own 0 when its lane goes to Touch); with
#     the transport rolling, RUIN's knob is dragged up in the plug-in's
#     window and let go, and once saved the automation lane must hold the
#     move.
# A picture of the plug-in's window after each step goes to ARTEFACTS, with
# Ardour's main window and a picture of the screen at each failure.
#
#   ardour-window.sh VST3_BUNDLE LV2_BUNDLE SNAPSHOT_TOOL VST3_PRESET_FOLDER PRESET_DATA ARTEFACTS
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
x11=$(cd "$here/../../x11" && pwd)
for tool in xvfb-run openbox xdotool xwininfo xwd python3; do
    command -v $tool >/dev/null || { echo "skipped: $tool not found (Debian: xvfb, openbox, xdotool, x11-utils, x11-apps, python3)"; exit 77; }
done
if [[ -z ${TARNWICK_ON_XVFB:-} ]]; then
    exec env TARNWICK_ON_XVFB=1 xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$@"
fi
vst3=$(cd "$1" && pwd) lv2=$(cd "$2" && pwd) snapshot=$3 presets=$4 preset_data=$5 artefacts=$6
scratch=$(mktemp -d)
openbox_pid=
ardour_pid=
cleanup() {
    [[ -z $ardour_pid ]] || kill -9 "$ardour_pid" 2>/dev/null
    [[ -z $openbox_pid ]] || kill "$openbox_pid" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT
rm -rf "$artefacts" && mkdir -p "$artefacts"
failures=0
fail() { # with a picture of the screen
    echo "FAIL: $*"
    failures=$((failures + 1))
    screen_dump && picture "failure-$failures" 0 0 1600 1000
}

. "$here/environment.sh"
ardour_environment "$scratch" "$vst3" "$lv2"
ardour_scan_vst3 "$vst3" || fail "Ardour's VST3 scanner failed on the bundle"
mkdir -p "$HOME/.vst3/presets/Zobra"
cp -r "$presets" "$HOME/.vst3/presets/Zobra/TARNWICK"

# Ardour starts its dummy backend without asking, knows that the plug-ins
# were scanned, and opens a plug-in's window only when asked to.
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
cat >"$scratch/config/$ardour/ui_config" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <UI>
    <Option name="open-gui-after-adding-plugin" value="0"/>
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

openbox >"$scratch/openbox.log" 2>&1 &
openbox_pid=$!

# --- the screen ------------------------------------------------------------

screen_dump() { xwd -root -silent >"$scratch/screen.xwd"; }
find_colour() { python3 "$x11/find-colour.py" "$scratch/screen.xwd" "$@"; }
picture() { # NAME X Y WIDTH HEIGHT: a picture of an area of the last dump
    python3 "$x11/window-picture.py" "$scratch/screen.xwd" "$2" "$3" "$4" "$5" "$artefacts/$1.png"
}
window_named() { xdotool search --name "$1" 2>/dev/null | head -n 1; }
wait_for_window() { # NAME_PATTERN SECONDS
    local id
    for _ in $(seq $((5 * $2))); do
        id=$(window_named "$1")
        [[ -n $id ]] && { echo "$id"; return 0; }
        sleep 0.2
    done
    return 1
}
geometry() { # WINDOW: its absolute X Y WIDTH HEIGHT
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4}
                              /Width:/ {w = $2} /Height:/ {h = $2} END {print x, y, w, h}'
}
double_click() { xdotool mousemove "$1" "$2" click --repeat 2 --delay 120 1; }

# --- Ardour ----------------------------------------------------------------

main_window=
start_ardour() { # SESSION_FOLDER
    ARDOUR_TRY_AUTOSTART_ENGINE=1 timeout -k 5 600 ardour "$1/tarnwick.ardour" >>"$scratch/ardour.log" 2>&1 &
    ardour_pid=$!
    main_window=$(wait_for_window "tarnwick - Ardour" 90) || return 1
    sleep 2
    xdotool windowactivate --sync "$main_window" 2>/dev/null
}

quit_ardour() { # saves first
    xdotool key Escape
    xdotool windowactivate --sync "$main_window" 2>/dev/null
    xdotool key Escape ctrl+s
    sleep 2
    xdotool key ctrl+q
    # Changes made after the save (the transport's position) make Ardour ask;
    # its default answer saves and quits.
    if unsaved=$(wait_for_window "^Unsaved Session$" 5); then
        xdotool windowactivate --sync "$unsaved" key Return 2>/dev/null
    fi
    timeout 60 tail --pid="$ardour_pid" -f /dev/null || { fail "Ardour did not quit"; kill -9 "$ardour_pid"; }
    ardour_pid=
}

show_mixer() { # the key switches between editor and mixer; a session reopens in either
    xdotool windowactivate --sync "$main_window" 2>/dev/null
    xdotool key alt+m
    sleep 2
    [[ -n $(fader_entry) ]] || { xdotool key alt+m; sleep 2; }
}

# The mixer strip's processor entries are drawn in Ardour's theme colours: the
# fader blue, a plug-in after the fader green.
fader_entry() { # the box of the first strip's, only where the mixer shows
    local x y w h mx my mw mh
    screen_dump
    read -r mx my mw mh <<<"$(geometry "$main_window")"
    read -r x y w h <<<"$(find_colour --patch 526d94 12 "$mx" "$my" 1000 "$mh")"
    # The mixer's strips stand right of its lists; the editor's own strip
    # (Ardour 8 shows one) at the window's left edge.
    [[ -n $w ]] && ((w > 60 && w < 160 && h < 20 && x - mx > 150)) && echo "$x $y $w $h"
}
plugin_entry() {
    local mx my mw mh
    screen_dump
    read -r mx my mw mh <<<"$(geometry "$main_window")"
    find_colour --patch 617552 12 $((mx + 150)) "$my" 1000 "$mh"
}

insert_plugin() { # FORMAT
    local fader x y w h selector row
    fader=$(fader_entry) || true
    [[ -n $fader ]] || { fail "$1: no fader entry in the mixer strip"; return 1; }
    read -r x y w h <<<"$fader"
    double_click $((x + w / 2)) $((y + h + 30)) # the empty box below the fader
    selector=$(wait_for_window "^Plugin Selector$" 20) || { fail "$1: the plug-in selector did not open"; return 1; }
    sleep 1
    xdotool type --delay 40 tarnwick
    sleep 1
    read -r x y w h <<<"$(geometry "$selector")"
    screen_dump
    picture "$1-selector" "$x" "$y" "$w" "$h"
    # Found by name, the LV2 is listed first and the VST3 second; the
    # window's title below says which was inserted.
    row=$([[ $1 == LV2 ]] && echo 54 || echo 75)
    double_click $((x + 90)) $((y + row))
    sleep 1
    xdotool mousemove $((x + w - 66)) $((y + h - 30)) click 1 # "Insert Plugin(s)"
    sleep 3
}

plugin_window=
plugin_view=
open_plugin_window() { # FORMAT: from the mixer strip
    local entry x y w h
    entry=$(plugin_entry) || true
    [[ -n $entry ]] || { fail "$1: no plug-in entry in the mixer strip"; return 1; }
    read -r x y w h <<<"$entry"
    # A reopened session shows the windows that were open when it was saved.
    plugin_window=$(window_named "TARNWICK.*\\[$1\\]")
    [[ -n $plugin_window ]] || double_click $((x + w / 2)) $((y + h / 2))
    plugin_window=$(wait_for_window "TARNWICK.*\\[$1\\]" 20) || { fail "$1: no window opened from the strip"; return 1; }
    sleep 2
    # Away from Ardour's clocks, which step 4 watches.
    xdotool windowmove "$plugin_window" 1100 480
    sleep 1
    plugin_view=$(xwininfo -tree -id "$plugin_window" | awk '/ 460x440\+/ {view = $1} END {print view}') # the innermost: the plug-in's own
    [[ -n $plugin_view ]] || { fail "$1: the window holds no 460 x 440 view: $(xwininfo -tree -id "$plugin_window" | grep -c x)"; return 1; }
}

# A point in the plug-in's view, in its own coordinates (the window's layout
# is fixed).
view_point() {
    local x y w h
    read -r x y w h <<<"$(geometry "$plugin_view")"
    echo $((x + $1)) $((y + $2))
}

# Whether the plug-in's view selects key presses: where it does not, X
# passes them on to the host's window around it.
view_takes_keys() {
    xwininfo -events -id "$plugin_view" | sed -n '/Someone wants/,/Do not propagate/p' | grep -qw KeyPress
}

view_picture() { # NAME
    local x y w h
    screen_dump
    read -r x y w h <<<"$(geometry "$plugin_window")"
    picture "$1" "$x" "$y" "$w" "$h"
}

# The window's view against the window picture tool's drawing of the same
# values: the share of pixels that differ.
view_differs_from_snapshot() { # SNAPSHOT_ARGUMENTS...
    local x y w h
    "$snapshot" "$scratch/expected.png" "$@" >/dev/null
    screen_dump
    read -r x y w h <<<"$(geometry "$plugin_view")"
    python3 "$x11/compare-picture.py" "$scratch/screen.xwd" "$x" "$y" "$w" "$h" "$scratch/expected.png"
}

clock_area=
clock_picture() {
    screen_dump
    python3 "$x11/window-picture.py" "$scratch/screen.xwd" $clock_area "$scratch/clock.png"
    md5sum <"$scratch/clock.png"
}
transport_rolls() { # whether the clock moves within a second
    local before
    before=$(clock_picture)
    sleep 1
    [[ $(clock_picture) != "$before" ]]
}

# --- the steps, for each format -------------------------------------------

close_plugin_window() {
    [[ -n $plugin_window ]] || return 0
    xdotool key Escape # a menu left open holds the keyboard
    xdotool windowactivate --sync "$plugin_window" key Escape alt+F4 2>/dev/null # menus closed; the window manager's Close
    sleep 1
    plugin_window=
}

below() { # A B: whether the number A is below B
    python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) < float(sys.argv[2]) else 1)" "$1" "$2"
}

# A view drawn as the plug-in draws some values differs from that drawing in
# less than 0.05 % of its pixels (one differing from a preset only in RUIN,
# by 0.08, differs in 0.19 %).
same_drawing=0.0005

# The factory preset whose drawing the window's view shows, if any: the one
# drawn closest, when it is the same drawing.
preset_shown() {
    local name differs best= least=1
    while IFS= read -r name; do
        differs=$(view_differs_from_snapshot --preset "$name")
        below "$differs" "$least" \
            && { best=$name; least=$differs; }
        [[ $least == 0.0000 ]] && break
    done < <(python3 -c 'import json, sys; print("\n".join(p["name"] for p in json.load(open(sys.argv[1]))))' "$preset_data")
    below "$least" $same_drawing && echo "$best"
}

# A preset's values, normalised as hosts see them.
preset_values() {
    python3 - "$preset_data" "$1" <<'PY'
import json, sys
p = next(p for p in json.load(open(sys.argv[1])) if p["name"] == sys.argv[2])
values = {"RUIN": p["RUIN"], "VIBE": ["Tape", "Tube", "Digital"].index(p["VIBE"]) / 2,
          "MIX": p["MIX"] / 100, "WIDTH": p["WIDTH"] / 150, "FREEZE": float(p["FREEZE"] == "on")}
print("\n".join(f"value {k} {v:.6f}" for k, v in values.items()))
PY
}

# A digest of the picture where the preset menu of the plug-in's window
# shows its second to fourth items (left of where the menu button's tooltip
# goes), to see it open: Ardour can draw the menu empty at first.
menu_area() {
    screen_dump
    python3 "$x11/window-picture.py" "$scratch/screen.xwd" $((wx + 183)) $((wy + 50)) 30 50 "$scratch/menu.png"
    md5sum <"$scratch/menu.png"
}

values() { lua values "$1" tarnwick RUIN | grep -E '^(value|point|mode) '; }

for format in VST3 LV2; do
    echo "== $format"
    session=$scratch/$format
    lua track "$session" tarnwick 30 >/dev/null
    [[ -f $session/tarnwick.ardour ]] || { fail "$format: headless Ardour made no session"; continue; }

    # 1-3: inserted from the mixer, opened from the strip.
    start_ardour "$session" || { fail "$format: Ardour's window did not open: $(tail -n 5 "$scratch/ardour.log")"; continue; }
    screen_dump
    read -r x y w h <<<"$(geometry "$main_window")"
    picture "$format-1-editor" "$x" "$y" "$w" "$h"
    # Ardour's clocks: the theme's clock green in the top of its window.
    clock_area=$(find_colour 78cd2f 6 "$x" "$y" "$w" 120)
    show_mixer
    insert_plugin "$format" && open_plugin_window "$format" || { quit_ardour; continue; }
    title=$(xdotool getwindowname "$plugin_window")
    read -r vx vy vw vh <<<"$(geometry "$plugin_view")"
    differs=$(view_differs_from_snapshot)
    echo "$format: inserted from the mixer; \"$title\" opened from the strip, its view ${vw} x ${vh}, differing from the plug-in's own drawing in $differs of its pixels"
    view_picture "$format-3-window"
    below "$differs" 0.01 \
        || fail "$format: the window does not look as the plug-in draws itself ($differs of its pixels differ)"

    # 4: the space bar after a click in the plug-in's window, to start and
    # to stop.
    for action in starts stops; do
        xdotool mousemove $(view_point 420 200) click 1 # the panel's empty right side
        sleep 0.5
        xdotool key space
        sleep 0.5
        if transport_rolls; then rolling=starts; else rolling=stops; fi
        [[ $rolling == "$action" ]] && echo "$format: after a click in the plug-in's window the space bar $action Ardour's transport" \
            || fail "$format: after a click in the plug-in's window the space bar does not $action Ardour's transport"
    done

    # The keys the plug-in does use still reach it: a value typed into
    # RUIN's box at once after the click, as a musician clicks and types,
    # before the box's editor shows. The view must take key presses while the
    # button is down on the box (else X passes keys typed ahead of the
    # plug-in to the host's window); then the button goes up and the keys
    # follow straight away.
    view_takes_keys && fail "$format: the plug-in's view takes key presses before its box is pressed"
    xdotool mousemove $(view_point 230 203) mousedown 1
    for _ in $(seq 50); do
        (($(xdotool getwindowfocus -f 2>/dev/null || echo 0) == plugin_view)) && view_takes_keys && break
        sleep 0.1
    done
    view_takes_keys || fail "$format: with the button down on RUIN's box the plug-in's view does not take key presses"
    xdotool mouseup 1 type --delay 80 0.5
    xdotool key Return
    sleep 1
    differs=$(view_differs_from_snapshot --set RUIN=0.5)
    view_picture "$format-4-typed"
    below "$differs" 0.002 \
        && echo "$format: \"0.5\" typed into RUIN's box arrives (the window is drawn as at RUIN 0.5)" \
        || fail "$format: \"0.5\" typed into RUIN's box did not arrive ($differs of the pixels differ from RUIN 0.5)"

    # 5: a factory preset from Ardour's menu in the plug-in's window.
    read -r wx wy ww wh <<<"$(geometry "$plugin_window")"
    closed=$(menu_area)
    xdotool mousemove $((wx + 207)) $((wy + 17)) click 1 # the preset menu, "(none)"
    # A busy Ardour opens the menu late, and a click before it shows is lost.
    for _ in $(seq 50); do [[ $(menu_area) != "$closed" ]] && break; sleep 0.2; done
    sleep 0.5
    view_picture "$format-6-menu"
    # Its first item, which a menu highlights once the pointer moves over it.
    xdotool mousemove $((wx + 215)) $((wy + 41)) sleep 0.3 mousemove $((wx + 220)) $((wy + 39)) sleep 0.3 click 1
    sleep 2
    view_picture "$format-6-preset"
    preset=$(preset_shown)
    [[ -n $preset ]] || { sleep 3; preset=$(preset_shown); } # a busy plug-in redraws late
    [[ -n $preset ]] && echo "$format: from Ardour's preset menu, the window shows \"$preset\"" \
        || fail "$format: after Ardour's preset menu the window shows no factory preset"
    close_plugin_window
    quit_ardour
    saved=$(values "$session")
    echo "$format: Ardour saved $(grep '^value' <<<"$saved" | cut -d' ' -f2- | paste -sd ',')"
    # Ardour 7.3 and 8.12 keep an LV2 property's value only from their own
    # changes: they show 0 for what the plug-in announces (every value, after
    # a preset or a restored state). The window above shows the plug-in's.
    if [[ -n $preset && $format == VST3 ]]; then
        [[ $(grep '^value' <<<"$saved") == "$(preset_values "$preset")" ]] \
            || fail "$format: Ardour's values are not \"$preset\"'s: $(grep '^value' <<<"$saved" | paste -sd ' ')"
    fi

    # 6: reopened, the window shows the preset; RUIN's knob dragged in
    # Touch with the transport rolling.
    lua touch "$session" tarnwick RUIN >/dev/null
    start_ardour "$session" || { fail "$format: Ardour's window did not reopen"; continue; }
    show_mixer
    open_plugin_window "$format" || { quit_ardour; continue; }
    view_picture "$format-7-reopened"
    if [[ -n $preset ]]; then
        reopened=(--preset "$preset") shown="\"$preset\""
        # Switching an LV2 property's lane to Touch, Ardour sets the property
        # to the value it holds for it: 0 (above).
        [[ $format == LV2 ]] && reopened+=(--set RUIN=0) shown+=" with RUIN at 0"
        differs=$(view_differs_from_snapshot "${reopened[@]}")
        below "$differs" $same_drawing \
            && echo "$format: reopened, the window shows $shown" \
            || fail "$format: reopened, the window does not show $shown ($differs of the pixels differ)"
    fi
    xdotool windowactivate --sync "$main_window" 2>/dev/null
    xdotool key space
    sleep 1
    read -r kx ky <<<"$(view_point 230 135)" # RUIN's knob
    xdotool mousemove "$kx" "$ky" mousedown 1
    for step in $(seq 1 15); do
        xdotool mousemove "$kx" $((ky - 4 * step))
        sleep 0.1
    done
    sleep 0.5
    xdotool mouseup 1
    sleep 0.5
    view_picture "$format-5-touched"
    xdotool windowactivate --sync "$main_window" 2>/dev/null
    xdotool key space
    sleep 1
    close_plugin_window
    quit_ardour
    touched=$(values "$session")
    points=$(grep '^point' <<<"$touched" | cut -d' ' -f3 | paste -sd ' ')
    echo "$format: RUIN's automation after the drag: ${points:-no points}"
    # Ardour takes touches (the begin and end of a drag) for plug-in
    # parameters of VST3 and for LV2 control ports, not for LV2 properties,
    # which the framework's LV2 parameters are.
    [[ $format == VST3 ]] || continue
    python3 - "$points" <<'PY' || fail "$format: the knob's move is not in RUIN's automation"
import sys
points = [float(p) for p in sys.argv[1].split()]
# The move: several points, spanning at least 0.1.
sys.exit(0 if len(points) >= 3 and max(points) - min(points) >= 0.1 else 1)
PY
done

exit $((failures > 0))
