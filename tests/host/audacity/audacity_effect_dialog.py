#!/usr/bin/env python3
"""Audacity's effect dialog, driven with the mouse as a musician works in it
(audacity-applies-the-lv2.sh sets up Xvfb, the window manager and
Audacity's files, and starts this):
 1. Audacity opens the test loop given on its command line: a stereo track
    at 48 kHz; Select > All selects it;
 2. TARNWICK... in the Effect menu opens the effect's dialog: Audacity's own
    controls, one per control port (it cannot embed the plug-in's X11 view;
    whether a 460 x 440 view appears is told);
 3. the dialog's Presets & settings > Factory Presets lists the LV2's
    presets; "Sixteenth Roll" sets the controls to the preset's values;
 4. the LV2 buffer size Audacity's settings keep is the block size it runs
    the plug-in in;
 5. Apply runs the plug-in over the track and closes the dialog;
 6. File > Export > Export as WAV, 32-bit float chosen in the dialog, writes
    the track; its samples must be the renderer's through the same LV2 with
    the same preset, in blocks of that size, without a transport (Audacity
    gives no tempo and no beat), within 1e-6, and differ from the loop's.
One line per step passed, "FAIL: ..." per failure with a picture of the
screen in the artefacts folder. Nothing waits a fixed time where something
on the screen or on disk can be waited for; the limits only bound a failure.

    audacity_effect_dialog.py LV2_BUNDLE IN.wav EXPORT_FOLDER RENDER_TOOL ARTEFACTS
"""
import os
import re
import signal
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
import plugin_view  # noqa: E402
import screen  # noqa: E402
from check import Check  # noqa: E402
import window_text  # noqa: E402
from measure import wav_difference  # noqa: E402
from media import read_wav  # noqa: E402
from screen import wait_until, xdotool  # noqa: E402

PRESET = "Sixteenth Roll"
# The Ardour test's limit: renders of the same LV2 differ by about 2e-7
# between block sizes.
LIMIT = 1e-6
# The plug-in's own view, which Audacity would embed if it could.
# The renderer's largest block.
RENDERER_BLOCK_LIMIT = 65536
# The bounds of the waits, generous for a busy machine.
START, WINDOW, MENU, WORK = 90, 60, 30, 90


def click(x, y):
    xdotool("mousemove", x, y, "click", 1)


def click_phrase(window, phrase, seconds=MENU):
    """Clicks a phrase once the window shows it; whether it did."""
    where = window_text.shows(window, phrase, seconds)
    if where:
        click(*where)
    return where is not None


def open_popup(window, phrase, showing):
    """Clicks a phrase of a window (a menu bar's title, a button) and returns
    the menu or list it opens, once that shows its phrase, or None."""
    before = window_text.popups()
    if not click_phrase(window, phrase):
        return None
    return window_text.new_popup(before, showing, MENU)


def open_submenu(menu, item, showing):
    """Opens an item's submenu and returns it once it shows its phrase, or
    None. GTK 3's menus here highlight an item the pointer rests on but open
    its submenu neither then nor on a click: the Right key opens it. The key
    goes to the menu, which holds the keyboard while it is open, and is sent
    once the item is highlighted (its row redrawn), so it cannot be lost."""
    where = window_text.find(menu, item)
    if where is None:
        return None
    _, y, width, _ = screen.geometry(menu)

    def item_row():
        dump = screen.window_dump(menu)
        return dump.area(0, where[1] - 6 - y, width, 12) if dump else None
    before, popups = item_row(), window_text.popups()
    xdotool("mousemove", *where)
    if not wait_until(lambda: item_row() not in (None, before), MENU):
        return None
    xdotool("key", "Right")
    return window_text.new_popup(popups, showing, MENU)


def factory_presets(bundle):
    """The bundle's factory presets: each one's control values by symbol, by
    its label."""
    with open(os.path.join(bundle, "presets.ttl")) as f:
        statements = f.read().split("\n\n")
    presets = {}
    for statement in statements:
        label = re.search(r'rdfs:label "([^"]+)"', statement)
        if "a pset:Preset" in statement and label:
            presets[label[1]] = {symbol: float(value) for symbol, value in
                                 re.findall(r'lv2:symbol "(\w+)" ; pset:value (-?[\d.]+)', statement)}
    return presets


def vibe_names(bundle):
    """VIBE's choices by value."""
    with open(os.path.join(bundle, "dsp.ttl")) as f:
        port = f.read().split('lv2:symbol "VIBE"', 1)[1].split("] , [", 1)[0]
    return {float(value): name for name, value in re.findall(r'rdfs:label "(\w+)" ; rdf:value (-?[\d.]+)', port)}


def kept_buffer_size(settings):
    """The LV2 buffer size Audacity 3.2.4 keeps for the plug-in's vendor
    ("BufferSize" in its shared settings), or its default, 8192."""
    try:
        with open(os.path.join(settings, "pluginsettings.cfg")) as f:
            kept = f.read()
    except OSError:
        return 8192
    shared = re.search(r"^\[pluginsettings/base64\\:RWZmZWN0X0xWMl9ab2JyYV8\\=/shared/Settings\]\n(?:[^\[].*\n)*?BufferSize=(\d+)",
                       kept, re.MULTILINE)  # "Effect_LV2_Zobra_" in base64
    return int(shared[1]) if shared else 8192


def complete_wav(path, frames, channels):
    """Whether a WAV file is there and whole: its RIFF and data sizes say as
    much as it holds, for that many frames of 32-bit float."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError:
        return False
    if len(data) < 44 or data[:4] != b"RIFF" or struct.unpack("<I", data[4:8])[0] != len(data) - 8:
        return False
    at = 12
    while at + 8 <= len(data):
        kind, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        if kind == b"data":
            return size == frames * channels * 4 and at + 8 + size <= len(data)
        at += 8 + size + (size & 1)
    return False


class Audacity:
    """One Audacity process, in a process group of its own, with the loop
    opened in its window."""

    def __init__(self, loop, log):
        self.process = subprocess.Popen(["audacity", loop], stdout=log, stderr=log, start_new_session=True)
        # Before its window it scans the plug-ins it has not seen, the LV2
        # among them, in a "Searching for plugins" dialog of its own.
        name = f"^{re.escape(os.path.splitext(os.path.basename(loop))[0])}$"

        def window():
            found = self.running() and screen.window_named(name)
            return found if found and screen.shown(found) else None
        self.window = wait_until(window, START)

    def running(self):
        return self.process.poll() is None

    def quit(self):
        """Ends it without saving the project (its files are the scratch
        folder's): the whole group, Audacity's plug-in scanner too."""
        for ending in (signal.SIGTERM, signal.SIGKILL):
            try:
                os.killpg(self.process.pid, ending)
            except ProcessLookupError:
                break
            try:
                self.process.wait(30)
                break
            except subprocess.TimeoutExpired:
                continue


def main():
    bundle, loop, export_folder, render_tool, artefacts = sys.argv[1:6]
    settings = os.path.join(os.environ["HOME"], ".config", "audacity")
    check = Check(artefacts, lambda number, path: window_text.save_screen(path(f"failure-{number}.png")))
    package = screen.run("dpkg-query", "-W", "-f", "${Version}", "audacity").strip()
    version = f"{package.split('+')[0]} (Debian {package})" if package else "(of no Debian package)"
    rate, source = read_wav(loop)
    frames, channels = len(source[0]), len(source)

    with open(os.path.join(artefacts, "audacity.log"), "w") as log:
        audacity = Audacity(loop, log)
        try:
            run(check, audacity, bundle, loop, export_folder, render_tool, settings, version, rate, frames, channels)
        finally:
            audacity.quit()
    return check.failures


def run(check, audacity, bundle, loop, export_folder, render_tool, settings, version, rate, frames, channels):
    window = audacity.window
    # 1. The loop in a track. Audacity names the window after the file once
    # the file's tracks are in, and takes its rate for the project's; the
    # track's own caption is too small to be read.
    if not check.that(window, f"Audacity {version} opened the loop from its command line in a window named after it",
                      "Audacity showed no window named after the loop"):
        return
    if not check.that(window_text.shows(window, str(rate), WINDOW), f"the project's rate is the loop's: {rate} Hz",
                      f"Audacity's window does not show the loop's rate, {rate} Hz"):
        return
    x, y, width, height = screen.geometry(window)
    tracks = (x + 120, y + 100, width - 140, height - 250)
    before = screen.area(*tracks)
    menu = open_popup(window, "Select", "All")
    if not check.that(menu, "the Select menu opened", "the Select menu did not open"):
        return
    click_phrase(menu, "All")
    if not check.that(wait_until(lambda: screen.area(*tracks) != before and screen.still_for(*tracks, 0.5), WINDOW),
                      "Select > All selected the track (it is drawn selected)",
                      "Select > All did not select the track"):
        return
    selected = screen.area(*tracks)

    # 2. The effect's dialog, from the Effect menu.
    menu = open_popup(window, "Effect", "TARNWICK")
    if not check.that(menu, "the Effect menu lists TARNWICK...", "the Effect menu did not open, or does not list TARNWICK"):
        return
    click_phrase(menu, "TARNWICK")
    dialog = screen.shown_named("TARNWICK", WINDOW)
    if not check.that(dialog and window_text.shows(dialog, "Apply", WINDOW),
                      "TARNWICK... opened the effect's dialog", "TARNWICK... opened no dialog named TARNWICK"):
        return
    shown = window_text.text(dialog)
    # Audacity gives the ports the plug-in keeps off a generic view
    # (pprop:notOnGUI) a control too.
    listed = [name for name in ("Latency", "Free Wheeling", "Enabled", "Ruin", "Vibe", "Mix", "Width", "Freeze")
              if re.search(rf"\b{name}\b", shown)]
    controls = [name for name in ("Ruin", "Vibe", "Mix", "Width", "Freeze") if name in listed]
    views = re.findall(rf"^\s*(0x[0-9a-f]+) .* {plugin_view.SIZE[0]}x{plugin_view.SIZE[1]}\+", screen.run("xwininfo", "-root", "-tree"),
                       re.MULTILINE)
    view = screen.child_of_size(dialog, *plugin_view.SIZE) or (int(views[0], 16) if views else None)
    check.that(len(controls) == 5,
               "the dialog shows Audacity's own controls, one per control port: " + ", ".join(listed)
               + (f"; the plug-in's {plugin_view.SIZE[0]} x {plugin_view.SIZE[1]} view is on the screen too ({hex(view)})" if view else
                  f"; the plug-in's own {plugin_view.SIZE[0]} x {plugin_view.SIZE[1]} view does not appear (Audacity cannot embed its X11 UI)"),
               f"the dialog does not show a control for each of RUIN, VIBE, MIX, WIDTH, FREEZE (it shows {controls})")

    # 3. The factory preset, from the dialog's Presets & settings menu.
    menu = open_popup(dialog, "Presets & settings", "Factory Presets")
    if not check.that(menu, "the dialog's Presets & settings menu opened", "Presets & settings opened no menu with Factory Presets"):
        return
    presets = open_submenu(menu, "Factory Presets", PRESET)
    if not check.that(presets, f"Factory Presets lists \"{PRESET}\"", f"Factory Presets did not open, or does not list \"{PRESET}\""):
        return
    listed = window_text.text(presets)
    labels = factory_presets(bundle)
    missing = [label for label in labels if label not in listed]
    check.that(labels and not missing, f"Factory Presets lists all {len(labels)} of the LV2's presets",
               f"Factory Presets does not list {missing}")
    values = labels[PRESET]
    click_phrase(presets, PRESET)
    # The values in the dialog's boxes and choices, right of their labels;
    # the units in brackets ("Mix(pc):") tesseract reads as it likes.
    def value(label):
        return (window_text.right_of(dialog, label, 100) or "").split(" ")[0]
    ruin = f"{values['RUIN']:.3f}"
    if not check.that(wait_until(lambda: value("Ruin:") == ruin, WINDOW), f"\"{PRESET}\" set the dialog's Ruin to {ruin}",
                      f"the dialog's Ruin did not become {ruin} (it shows {value('Ruin:')})"):
        return
    read = {name: value(name) for name in ("Vibe:", "Mix(", "Width(")}
    wanted = {"Mix(": f"{values['MIX']:.1f}", "Width(": f"{values['WIDTH']:.1f}"}
    check.that(all(read.get(name) == value for name, value in wanted.items()),
               f"the dialog shows the preset's Mix {wanted['Mix(']} and Width {wanted['Width(']}",
               f"the dialog shows Mix and Width {read}, not the preset's {wanted}")
    vibe = vibe_names(bundle).get(values["VIBE"])
    if read.get("Vibe:") != vibe:
        # Audacity 3.2.4 finds the choice to show by a search from the end
        # that assumes the scale points in rising order, and lilv hands
        # VIBE's over in an order that changes from run to run: the highest
        # value, Digital, shows as whichever choice comes last. The value the
        # plug-in runs with is the preset's (Audacity's settings and the
        # samples below say so).
        print(f"note: the dialog names VIBE \"{read.get('Vibe:')}\", not the preset's \"{vibe}\"", flush=True)

    # 4. The block size Audacity runs the plug-in in: the LV2 buffer size its
    # settings keep (Presets & settings > Options... sets it). Read from its
    # settings file: the options dialog's number box takes the cursor where a
    # click lands, inside the number, and is then no text to read.
    block = kept_buffer_size(settings)
    print(f"Audacity runs the LV2 in blocks of {block} samples (its LV2 buffer size)", flush=True)

    # 5. Apply. The track is drawn anew once it is still and no longer as it
    # was when selected, with no black left where the dialog was (the root
    # window shows Audacity's dialogs black).
    if not check.that(click_phrase(dialog, "Apply") and wait_until(lambda: not screen.shown(dialog), WORK),
                      "Apply closed the dialog", "Apply did not close the dialog"):
        return
    def drawn_anew():
        area = screen.area(*tracks)
        # The waveform's own black lines are far less than a dialog's patch.
        black = sum(row.count(b"\0\0\0") for row in area) / (tracks[2] * tracks[3])
        return area != selected and black < 0.05 and screen.still_for(*tracks, 0.5)
    check.that(wait_until(drawn_anew, WORK),
               "the track is drawn anew: Apply ran the effect over it", "the track did not change after Apply")

    # 6. Export as WAV, 32-bit float.
    menu = open_popup(window, "File", "Export")
    exports = menu and open_submenu(menu, "Export", "Export as WAV")
    if not check.that(exports, "File > Export opened", "File > Export did not open"):
        return
    click_phrase(exports, "Export as WAV")
    export = screen.shown_named("Export Audio", WINDOW)
    if not check.that(export and window_text.shows(export, "Encoding:", WINDOW),
                      "Export as WAV opened the export dialog with its encoding", "Export as WAV opened no export dialog"):
        return

    def encoding():
        return window_text.right_of(export, "Encoding:", 200)
    if not (encoding() or "").startswith("32-bit float"):
        choices = open_popup(export, (encoding() or "Encoding:").split(" ")[0], "32-bit float")
        if choices:
            click_phrase(choices, "32-bit float")
    if not check.that(wait_until(lambda: (encoding() or "").startswith("32-bit float"), WINDOW),
                      "the export dialog's encoding is 32-bit float", f"the export dialog's encoding stays {encoding()}"):
        return
    name = os.path.splitext(os.path.basename(loop))[0] + ".wav"
    exported = os.path.join(export_folder, name)
    # Save takes the name the dialog offers, the project's (the loop's),
    # in the export folder of Audacity's settings.
    if not check.that(click_phrase(export, "Save") and wait_until(lambda: complete_wav(exported, frames, channels), WORK),
                      f"Save wrote {name} in the export folder: {frames} frames of 32-bit float",
                      f"Save did not write {exported} whole"):
        return

    # The samples, against the renderer's without a transport. Audacity
    # 3.2.4's Apply gives the LV2 no tempo and no beat: before every block it
    # sends a time:Position of a rolling transport at frame 0 (it moves the
    # frame on only when it plays effects in real time). A musician hears
    # the plug-in at its own tempo, as the renderer runs it with no play
    # head; the first block is the same either way, so where the samples
    # part after it the plug-in took that position for beat 0 of every block.
    render_block = min(block, RENDERER_BLOCK_LIMIT)
    with tempfile.TemporaryDirectory() as folder_for_render:
        reference = os.path.join(folder_for_render, "rendered.wav")
        rendered = subprocess.run([render_tool, "--quiet", "--plugin", bundle, "--in", loop, "--transport", "none",
                                   "--preset", PRESET, "--block", str(render_block), "--out", reference],
                                  capture_output=True, text=True)
        if not check.that(rendered.returncode == 0, f"the renderer ran \"{PRESET}\" in blocks of {render_block}",
                          f"the renderer failed: {rendered.stderr.strip()}"):
            return
        difference = wav_difference(reference, exported)
        _, ours = read_wav(reference)
        _, theirs = read_wav(exported)
    change = wav_difference(loop, exported)
    if difference <= LIMIT:
        print(f"Audacity's samples are the renderer's: they differ by {difference:.3g} (at most {LIMIT:g})", flush=True)
    else:
        first = min(next((i for i, (a, b) in enumerate(zip(mine, its)) if abs(a - b) > LIMIT), len(mine))
                    for mine, its in zip(ours, theirs))
        check.fail(f"Audacity's samples differ from the renderer's by up to {difference:.3g} (more than {LIMIT:g}); "
                   f"they agree for the first {first} samples, and Audacity's blocks are {block} samples long")
    check.that(change > 0.05, f"the effect changed the loop: by up to {change:.3g}",
               f"the exported samples are the loop's (they differ by {change:.3g})")


if __name__ == "__main__":
    sys.exit(1 if main() else 0)
