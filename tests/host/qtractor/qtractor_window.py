#!/usr/bin/env python3
"""Qtractor's window, driven with mouse and keys as a musician works in it,
for the CLAP (qtractor-window.sh sets up Xvfb, the window manager, JACK and
Qtractor's files, and starts this):
 1. Qtractor starts with a new session, its engine on the test's JACK server;
 2. Track > Add Track (Shift+Insert) makes an audio track, and in the Track
    dialog's Plugins tab, "Add..." opens Qtractor's plug-in selection dialog,
    where TARNWICK is double-clicked: Qtractor inserts it and opens its
    window;
 3. the window must hold the plug-in's 460 x 440 view, drawn;
 4. RUIN's knob is dragged up in the plug-in's window: Qtractor's own control
    for Ruin, a slider in its form of the plug-in's controls ("Properties..."
    in the menu of the plug-in's entry in the track list), must follow;
 5. the form's Mix slider goes two pages down with the keys: the plug-in's
    window must redraw its MIX knob;
 6. the session is saved (Ctrl+S: its name, its folder, its file): Qtractor's
    values of the parameters in the .qtr, and the plug-in's state in it, must
    hold the values the form shows;
 7. Qtractor quits (File > Exit) and starts again with the saved file: the
    form must show the saved values, and the session must not be marked
    modified (a plug-in that asked Qtractor to reread values while Qtractor
    loaded its state would make it so).
Qtractor hands a CLAP the values of its controls only in its audio calls, and
calls a plug-in while the transport is stopped only where its track is
monitored, or is the current track with Track > Auto Monitor on (as it is by
default): the new track is the current one, so that steps 4 and 5 need no
transport.

Dialogs over Qtractor's main window show black in a picture of the screen:
each window is read from a picture of its own, which shows what no other
window covers. A picture of the plug-in's window and of the form after each
step goes to the artefacts folder, with the screen and each of Qtractor's
windows at each failure, the saved sessions and Qtractor's messages.

Nothing waits a fixed time where something on the screen or on disk can be
waited for; the waits' limits only bound a failure.

    qtractor_window.py CLAP_FILE NULLSEQ_LIBRARY MESSAGES_LOG ARTEFACTS
"""
import base64
import os
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import plugin_view  # noqa: E402
import screen  # noqa: E402
from check import Check  # noqa: E402
from screen import (Stop, area_of, click_in, double_click, move_window, overlap, picture, save_window,  # noqa: E402
                    settled, shown_windows, wait_until, window_titled, xdotool)

SCREEN_SIZE = (1600, 1000)
PLUGIN_TITLE = "TARNWICK - Track 1 — Qtractor"
MAIN_TITLE = re.compile(r"^(Untitled\d+|.*\.qtr)( \[modified\])? — Qtractor$")
# Qtractor places the windows it opens itself as it shows them (centred on
# its main window, or where the session had them), and a window moved at
# that moment can end at either place: only windows that are up already are
# moved. The plug-in's window opens centred on the main window at the
# screen's top left; the form opens centred on the main window moved right
# (it is 1024 pixels wide), beside the plug-in's window. The Track dialog
# moves down, from under the plug-in's window, to be accepted.
MAIN_AT, MAIN_FOR_THE_FORM_AT, TRACK_DIALOG_AT = (0, 0), (574, 0), (900, 600)
# Places in Qtractor's windows, which a new configuration lays out alike
# every time. The main window: its File menu, and the first track's plug-in
# entry in the track list's bus column.
FILE_MENU, PLUGIN_ENTRY = (17, 8), (180, 179)
# The Track dialog: the "Audio" type, the "Plugins" tab, the Track tab's
# name field (white while that tab shows), the Plugins tab's "Add..." button.
AUDIO_TYPE, PLUGINS_TAB, NAME_FIELD, ADD_BUTTON = (37, 152), (97, 20), (100, 72), (390, 55)
# The plug-in selection dialog's first row: x, and the lines its text is on.
FIRST_ROW_X, FIRST_ROW_LINES = 60, range(50, 63)
# Buttons from their dialog's bottom right corner: OK in the Track and
# Session dialogs, OK in the warning that the session's folder is new, Save
# in the file dialog; and the area of the first, redrawn once the dialog
# can be accepted.
OK_FROM_CORNER, WARNING_OK_FROM_CORNER, SAVE_FROM_CORNER = (135, 21), (145, 24), (52, 54)
OK_AREA_FROM_CORNER = (175, 35, 80, 28)
# The form's sliders, top to bottom (Vibe is a number box, Freeze a check
# box), with their ranges; Qtractor's names of the parameters checked, and
# the plug-in's IDs of them.
SLIDERS = {"Ruin": 1.0, "Mix": 100.0, "Width": 150.0}
CHECKED = {"Ruin": "RUIN", "Mix": "MIX"}
# The form's sliders in Qt's Fusion style: a groove blue left of the handle
# and grey right of it; the handle bright inside.
GROOVE = (bytes.fromhex("38a1e3"), bytes.fromhex("d9d9d9"))
# A slider is read to within a pixel of its handle's place; a value is the
# slider's to within one and a half.
SLIDER_TOLERANCE = 1.5
SESSION_NAME = "tarnwick"


def keep_pictures(number, path):
    screen.save_failure_pictures(path, number, SCREEN_SIZE, "Qtractor")


# --- Qtractor's windows --------------------------------------------------------

def menus():
    """Qt's menus: windows of the program's name, bigger than its hidden
    1 x 1 one."""
    return {window for window, title in shown_windows() if title == "Qtractor" and screen.geometry(window)[2] > 1}


def corner_area(window, dx, dy, width, height):
    """An area of a window, from its bottom right corner."""
    _, _, window_width, window_height = screen.geometry(window)
    return area_of(window, window_width - dx, window_height - dy, width, height)


def click_from_corner(window, dx, dy):
    _, _, width, height = screen.geometry(window)
    click_in(window, width - dx, height - dy)


# --- the form's sliders ----------------------------------------------------------

class Slider:
    """A horizontal slider of the form: its handle's centre, and the centres
    it has at either end."""

    def __init__(self, y, handle, lowest, highest):
        self.y, self.handle, self.lowest, self.highest = y, handle, lowest, highest

    def __eq__(self, other):
        return vars(self) == vars(other)

    def value(self, name):
        return round((self.handle - self.lowest) / (self.highest - self.lowest) * SLIDERS[name], 4)

    def tolerance(self, name):
        """How far a value the slider shows can be from what it reads."""
        return SLIDER_TOLERANCE * SLIDERS[name] / (self.highest - self.lowest)

    def shows(self, value, name):
        return abs(value - self.value(name)) <= self.tolerance(name)


def read_slider(y, pixels):
    """The slider whose groove runs along a line of pixels, or None."""
    bright = [min(p) >= 0xf0 for p in pixels]
    # The groove: the longest stretch of its colours, with the handle as its
    # only gap (the value's label right of it can hold the grey too).
    stretches = []
    for x, p in enumerate(pixels):
        if p in GROOVE:
            if stretches and x - stretches[-1][-1] <= 16:
                stretches[-1].append(x)
            else:
                stretches.append([x])
    groove = max(stretches, key=len, default=[])
    if len(groove) < 100:
        return None
    first, last = groove[0], groove[-1]
    # The bright stretches about it, whole: the handle's is the only short one.
    runs, x = [], max(first - 16, 0)
    while x > 0 and bright[x - 1]:
        x -= 1
    while x < min(last + 16, len(pixels)):
        if bright[x]:
            start = x
            while x < len(pixels) and bright[x]:
                x += 1
            runs.append((start, x - 1))
        x += 1
    handles = [(a, b) for a, b in runs if b - a < 15]
    if len(handles) != 1:
        return None
    (a, b), left, right = handles[0], first, last
    # The groove's ends, past its border; the handle's border where the
    # handle stands at an end.
    while left > 0 and not bright[left - 1]:
        left -= 1
    while right < len(pixels) - 1 and not bright[right + 1]:
        right += 1
    if b < first:
        left = a - 1
    if a > last:
        right = b + 1
    half = (b - a + 2) / 2
    return Slider(y, (a + b) / 2, left + half, right - half)


def form_sliders(form):
    """The form's sliders by parameter, or None while it shows other than
    those."""
    dump, found = picture(form), []
    for y in range(dump.height):
        row = dump.row(y)
        slider = read_slider(y, [row[i:i + 3] for i in range(0, len(row), 3)])
        if slider and not (found and y - found[-1].y <= 2):
            found.append(slider)
    return dict(zip(SLIDERS, found)) if len(found) == len(SLIDERS) else None


def form_values(form):
    sliders = form_sliders(form)
    return {name: slider.value(name) for name, slider in sliders.items()} if sliders else None


# --- the saved session -------------------------------------------------------------

def saved_values(path):
    """The plug-in's file in a saved session, Qtractor's values of its
    parameters by Qtractor's names, and the values in the plug-in's state by
    the plug-in's IDs. Qtractor keeps the state as qCompress packs it (its
    length in 4 bytes, then zlib) in base64; the plug-in's state is its XML
    after a header."""
    plugin = next(p for p in ET.parse(path).getroot().iter("plugin") if p.get("type") == "CLAP")
    params = {p.get("name"): float(p.text) for p in plugin.iter("param")}
    config = next(c for c in plugin.iter("config") if c.get("key") == "state")
    state = zlib.decompress(base64.b64decode(re.sub(r"\s", "", config.text or ""))[4:])
    values = {name.decode(): float(value) for name, value in re.findall(rb'<PARAM id="(\w+)" value="([^"]*)"', state)}
    return plugin.findtext("filename"), params, values


class Qtractor:
    """One Qtractor process and its main window."""

    def __init__(self, nullseq, messages, log, session=None):
        self.messages = messages
        self.seen = len(self.lines())
        self.process = subprocess.Popen(["qtractor", *([session] if session else [])], stdout=log, stderr=log,
                                        env=dict(os.environ, LD_PRELOAD=nullseq))
        wanted = "Open session:" if session else "New session:"

        # Where its engine cannot start, Qtractor says so in an error box.
        def up():
            if self.process.poll() is not None:
                return "it ended"
            if window_titled("Error — Qtractor"):
                return "an error box"
            window = window_titled(MAIN_TITLE)
            return window if window and self.logged(wanted) else None
        answer = wait_until(up, 90)
        if not isinstance(answer, int):
            raise Stop(f"Qtractor did not open its session ({answer or 'not within 90 s'}): {' | '.join(self.new_lines())}")
        if not self.logged("Session started."):
            raise Stop(f"Qtractor's engine did not start: {' | '.join(self.new_lines())}")
        self.window = answer
        move_window(self.window, *MAIN_AT)

    def lines(self):
        try:
            with open(self.messages, encoding="utf-8", errors="replace") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def new_lines(self):
        """Its messages (the log goes on from the last process's)."""
        return self.lines()[self.seen:]

    def logged(self, text):
        return next((line for line in self.new_lines() if text in line), None)

    def saves(self):
        return [line for line in self.new_lines() if "Save session:" in line]

    def press_for(self, key, appeared, what):
        """Presses a key in the main window until what it does appears. A key
        pressed just after the window was activated can reach Qtractor before
        it has taken the focus in, and then matches no shortcut: the key is
        pressed again while nothing came of it. A second press is harmless:
        the dialogs the keys open are modal, and a second save saves the same
        session again."""
        for presses in range(1, 7):
            xdotool("windowactivate", "--sync", self.window)
            wait_until(lambda: screen.focus_within(self.window), 10)
            xdotool("key", "--clearmodifiers", key)
            answer = wait_until(appeared, 15)
            if answer:
                if presses > 1:
                    print(f"note: {key} pressed {presses} times before Qtractor took it", flush=True)
                return answer
        raise Stop(f"{key} in Qtractor's main window did not {what}")

    def menu_item(self, x, y, button, key, what):
        """A menu opened by a click at a point of the main window, and its item
        of that key (the open menu takes the keys)."""
        before = menus()
        click_in(self.window, x, y, button)
        if not wait_until(lambda: menus() - before, 20):
            raise Stop(f"no menu came for {what}")
        xdotool("key", key)
        if not wait_until(lambda: not menus() - before, 20):
            raise Stop(f"the menu for {what} did not close")

    def quit(self):
        self.menu_item(*FILE_MENU, 1, "x", "File > Exit")
        try:
            self.process.wait(60)
        except subprocess.TimeoutExpired:
            raise Stop("Qtractor did not quit from File > Exit")

    def end(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


class Test:
    def __init__(self, arguments):
        self.clap, self.nullseq, self.messages, artefacts = arguments
        self.check = Check(artefacts, keep_pictures)
        self.log = open(self.check.path("qtractor.log"), "ab")
        self.qtractor = self.editor = self.view = self.form = None
        self.saves = 0

    def start(self, session=None):
        self.editor = self.view = self.form = None
        self.qtractor = Qtractor(self.nullseq, self.messages, self.log, session)

    def pictures(self, name):
        for window, kind in ((self.editor, "window"), (self.form, "form")):
            if window:
                save_window(self.check.path(f"{name}-{kind}.png"), window)

    def plugin_windows(self):
        """The plug-in's window, which holds its view, and Qtractor's form."""
        windows = [window for window, title in shown_windows() if title == PLUGIN_TITLE]
        editors = [window for window in windows if screen.child_of_size(window, *plugin_view.SIZE)]
        return next(iter(editors), None), next((w for w in windows if w not in editors), None)

    # --- the steps ---------------------------------------------------------

    def insert_from_the_dialog(self):
        track = self.qtractor.press_for("shift+Insert", lambda: window_titled("Track — Qtractor"), "open the Track dialog")
        ok_area = corner_area(track, *OK_AREA_FROM_CORNER)
        click_in(track, *AUDIO_TYPE)
        if not wait_until(lambda: corner_area(track, *OK_AREA_FROM_CORNER) != ok_area, 20):
            raise Stop("the Track dialog's OK is not enabled once Audio is chosen")
        click_in(track, *PLUGINS_TAB)
        if not wait_until(lambda: area_of(track, *NAME_FIELD, 1, 1) != [b"\xff\xff\xff"], 20):
            raise Stop("the Track dialog does not show its Plugins tab")
        click_in(track, *ADD_BUTTON)
        selection = wait_until(lambda: window_titled("Plugins — Qtractor"), 30)
        if not selection:
            raise Stop("\"Add...\" did not open the plug-in selection dialog")

        # The first opening scans the plug-in folders, out of Qtractor's
        # process; then the list shows the CLAP, the only plug-in there.
        def row_written():
            rows = area_of(selection, 5, FIRST_ROW_LINES[0], 115, len(FIRST_ROW_LINES))
            return any(sum(1 for i in range(0, len(row), 3) if max(row[i:i + 3]) < 100) >= 3 for row in rows)
        if not wait_until(row_written, 60):
            raise Stop("the plug-in selection dialog lists no plug-in")
        save_window(self.check.path("2-selection.png"), selection)
        x, y, _, _ = screen.geometry(selection)
        double_click(x + FIRST_ROW_X, y + FIRST_ROW_LINES[len(FIRST_ROW_LINES) // 2])
        # By default Qtractor opens a plug-in's window as it inserts it.
        self.editor = wait_until(lambda: self.plugin_windows()[0], 60)
        if not self.editor:
            raise Stop("no plug-in window came after the double-click in the plug-in selection dialog")
        move_window(track, *TRACK_DIALOG_AT)
        click_from_corner(track, *OK_FROM_CORNER)
        if not wait_until(lambda: not screen.shown(track), 20):
            raise Stop("the Track dialog did not close on OK")
        print("Qtractor: Track > Add Track, Audio, and TARNWICK double-clicked in the plug-in selection dialog of the "
              "Plugins tab: Qtractor inserts it and opens its window", flush=True)

    def window_holds_the_view(self):
        self.view = screen.child_of_size(self.editor, *plugin_view.SIZE)
        _, _, width, height = screen.geometry(self.editor)
        drawn = self.view and plugin_view.drawn(self.view, 30)
        if not self.check.that(drawn, f"Qtractor: the plug-in's window ({width} x {height}) holds its "
                                      f"{plugin_view.SIZE[0]} x {plugin_view.SIZE[1]} view, drawn",
                               f"the plug-in's window ({width} x {height}) holds no drawn {plugin_view.SIZE[0]} x {plugin_view.SIZE[1]} view"):
            raise Stop()

    def open_form(self):
        self.qtractor.menu_item(*PLUGIN_ENTRY, 3, "p", "the plug-in's entry in the track list")
        self.form = wait_until(lambda: self.plugin_windows()[1], 30)
        if not self.form:
            raise Stop("\"Properties...\" in the plug-in's menu did not open Qtractor's form of its controls")
        values = settled(lambda: form_values(self.form), 30)
        if not values:
            raise Stop(f"Qtractor's form does not show the sliders of {', '.join(SLIDERS)}")
        if self.editor and overlap(screen.geometry(self.editor), screen.geometry(self.form)):
            raise Stop(f"the plug-in's window {screen.geometry(self.editor)} and Qtractor's form "
                       f"{screen.geometry(self.form)} overlap")
        return values

    def turn_ruin_up(self, before):
        plugin_view.turn_ruin_up(self.view)

        def ruin_up():
            sliders = form_sliders(self.form)
            return sliders if sliders and not sliders["Ruin"].shows(before["Ruin"], "Ruin") else None
        sliders = settled(ruin_up, 30)
        self.pictures("4-ruin-turned")
        after = sliders["Ruin"].value("Ruin") if sliders else form_values(self.form)["Ruin"]
        return self.check.that(sliders, f"Qtractor: RUIN dragged up in the plug-in's window, Qtractor's Ruin slider "
                                        f"follows ({before['Ruin']} to {after})",
                               f"RUIN dragged up in the plug-in's window, Qtractor's Ruin slider stays at {after}")

    def move_mix_down(self):
        sliders = form_sliders(self.form)
        before, drawn = sliders["Mix"].value("Mix"), area_of(self.view, *plugin_view.MIX_KNOB_AREA)
        xdotool("windowactivate", "--sync", self.form)
        wait_until(lambda: screen.focus_within(self.form), 10)
        # A click on the handle takes the keyboard without moving the slider;
        # a page is a tenth of its range.
        click_in(self.form, round(sliders["Mix"].handle), sliders["Mix"].y)
        xdotool("key", "Next", "Next")

        def mix_down():
            sliders = form_sliders(self.form)
            return sliders if sliders and before - sliders["Mix"].value("Mix") > 15 else None
        sliders = settled(mix_down, 30)
        if not sliders:
            self.check.fail(f"two pages down did not move Qtractor's Mix slider down from {before}")
            return None
        after = sliders["Mix"].value("Mix")

        def knob_redrawn():
            knob = area_of(self.view, *plugin_view.MIX_KNOB_AREA)
            return knob if knob != drawn else None
        redrawn = settled(knob_redrawn, 30)
        self.pictures("5-mix-moved")
        self.check.that(redrawn, f"Qtractor: its Mix slider two pages down ({before} to {after}), the plug-in's window "
                                 f"redraws its MIX knob",
                        f"Qtractor's Mix slider two pages down ({before} to {after}), the plug-in's window does not "
                        f"redraw its MIX knob")
        return sliders

    def save_as_new_session(self):
        session = self.qtractor.press_for("ctrl+s", lambda: window_titled("Session — Qtractor"), "open the Session dialog")
        wait_until(lambda: screen.focus_within(session), 20)
        ok_area = corner_area(session, *OK_AREA_FROM_CORNER)
        xdotool("type", "--delay", 40, SESSION_NAME)
        if not wait_until(lambda: corner_area(session, *OK_AREA_FROM_CORNER) != ok_area, 20):
            raise Stop(f"the Session dialog's OK is not enabled once \"{SESSION_NAME}\" is typed")
        click_from_corner(session, *OK_FROM_CORNER)
        # Qtractor asks before it makes the session's folder.
        asked = wait_until(lambda: window_titled("Warning — Qtractor") or window_titled("Save Session — Qtractor"), 30)
        if asked and asked == window_titled("Warning — Qtractor"):
            click_from_corner(asked, *WARNING_OK_FROM_CORNER)
            asked = wait_until(lambda: window_titled("Save Session — Qtractor"), 30)
        if not asked:
            raise Stop("no file dialog came after the Session dialog")
        saves = len(self.qtractor.saves())
        click_from_corner(asked, *SAVE_FROM_CORNER)
        return self.saved(saves)

    def saved(self, saves):
        """The session's file and what it holds, once Qtractor says it saved
        it after that many saves; a copy goes to the artefacts."""
        line = wait_until(lambda: next(iter(self.qtractor.saves()[saves:]), None), 60)
        if not line:
            raise Stop("Qtractor did not say it saved the session")
        path = re.search(r'Save session: "(.*)"', line)[1]
        self.saves += 1
        kept = self.check.path(f"saved-{self.saves}-{os.path.basename(path)}")
        shutil.copy(path, kept)
        return path, saved_values(kept)

    def check_saved(self, what, saved, wanted, tolerance, shown_as):
        """That Qtractor's values and the plug-in's state in a saved session
        are the wanted ones, to within the tolerances."""
        filename, params, state = saved
        if filename != self.clap:
            self.check.fail(f"{what}, the session's plug-in is {filename}, not {self.clap}")
        for name, parameter_id in CHECKED.items():
            param, in_state = params.get(name), state.get(parameter_id)
            self.check.that(param is not None and abs(param - wanted[name]) <= tolerance[name]
                            and in_state is not None and abs(in_state - param) <= 1.0e-4 * SLIDERS[name],
                            f"Qtractor: {what}, {name} is {param} in Qtractor's values and {in_state} in the "
                            f"plug-in's state, {shown_as} ({wanted[name]})",
                            f"{what}, {name} is {param} in Qtractor's values and {in_state} in the plug-in's state, "
                            f"not {shown_as} ({wanted[name]})")
        return {name: params.get(name) for name in CHECKED}

    def run(self):
        try:
            self.start()
            print(f"Qtractor: started with a new session, its engine on the JACK server "
                  f"{os.environ.get('JACK_DEFAULT_SERVER')}", flush=True)
            self.insert_from_the_dialog()
            self.window_holds_the_view()
            move_window(self.qtractor.window, *MAIN_FOR_THE_FORM_AT)
            before = self.open_form()
            self.pictures("3-inserted")
            ruin = self.turn_ruin_up(before)
            sliders = self.move_mix_down()
            if not (ruin and sliders):
                raise Stop()
            path, saved = self.save_as_new_session()
            values = self.check_saved("saved", saved, {name: sliders[name].value(name) for name in CHECKED},
                                      {name: sliders[name].tolerance(name) for name in CHECKED}, "what the form shows")
            self.qtractor.quit()

            self.start(path)
            self.open_form()

            def showing_the_saved_values():
                sliders = form_sliders(self.form)
                return sliders if sliders and all(value is not None and sliders[name].shows(value, name)
                                                  for name, value in values.items()) else None
            sliders = wait_until(showing_the_saved_values, 30) or form_sliders(self.form)
            self.pictures("7-reopened")
            for name, value in values.items():
                self.check.that(value is not None and sliders[name].shows(value, name),
                                f"Qtractor: reopened, the form's {name} slider shows the saved {value} "
                                f"({sliders[name].value(name)})",
                                f"reopened, the form's {name} slider shows {sliders[name].value(name)}, not the saved {value}")
            # Reopening changes nothing: the session is not marked modified
            # (the plug-in asks for no reread of what the host itself loads).
            title = screen.run("xdotool", "getwindowname", str(self.qtractor.window)).strip()
            self.check.that("[modified]" not in title, f"Qtractor: reopened, the session is not marked modified ({title})",
                            f"reopened, the session is marked modified: {title}")
            self.qtractor.quit()
        except Stop as stop:
            if str(stop):
                self.check.fail(str(stop))
        finally:
            if self.qtractor:
                self.qtractor.end()
            if os.path.exists(self.messages):
                shutil.copy(self.messages, self.check.path("messages.log"))
        return 1 if self.check.failures else 0


if __name__ == "__main__":
    sys.exit(Test(sys.argv[1:]).run())
