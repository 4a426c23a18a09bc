#!/usr/bin/env python3
"""Qtractor's window, driven with mouse and keys as a musician works in it,
for the CLAP (qtractor-window.sh sets up Xvfb, the window manager, JACK and
Qtractor's files, and starts this):
 1. Qtractor starts with a new session, its engine on the test's JACK server;
 2. Track > Add Track makes an audio track, and in the Track dialog's Plugins
    tab, "Add..." opens Qtractor's plug-in selection dialog, where TARNWICK
    is double-clicked: Qtractor inserts it and opens its window;
 3. the window must hold the plug-in's 460 x 440 view;
 4. RUIN's knob is dragged up in the plug-in's window: Qtractor's own control
    for Ruin, a slider in its form of the plug-in's controls ("Properties..."
    in the plug-in's menu), must follow;
 5. the form's Mix slider goes two pages down with the keys: the plug-in's
    window must redraw its MIX knob;
 6. the session is saved (Ctrl+S: its name, its folder, its file): Qtractor's
    values of the parameters in the .qtr and the plug-in's state in it must
    hold the values the form showed;
 7. Qtractor quits (File > Exit) and starts again with the saved file: the
    form must show the saved values, and once the session is saved again,
    the values Qtractor asks the plug-in for and its state must still be
    those.
Qtractor hands a CLAP the values of its controls only in its audio calls, and
calls a plug-in with the transport stopped only where its track is monitored
or is the current track with Track > Auto Monitor on (the default): the new
track is the current one, so that steps 4 and 5 need no transport.

A picture of the plug-in's window and of the form after each step goes to the
artefacts folder, with the screen and each of Qtractor's windows at each
failure, and the saved sessions and Qtractor's messages. Dialogs over
Qtractor's main window show black in a picture of the screen, so every
window is read from a picture of its own, and the plug-in's windows are kept
beside the main window.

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
import time
import xml.etree.ElementTree as ET
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import screen  # noqa: E402
from media import XDump  # noqa: E402
from screen import double_click, run, wait_until, xdotool  # noqa: E402

SCREEN_SIZE = (1600, 1000)
VIEW_SIZE = (460, 440)
PLUGIN_TITLE = "TARNWICK - Track 1 — Qtractor"
MAIN_TITLE = re.compile(r"^(Untitled\d+|.*\.qtr)( \[modified\])? — Qtractor$")
# Qtractor's main window goes to the screen's top left (it is 1024 pixels
# wide), the plug-in's window and the form right of it.
EDITOR_AT, FORM_AT = (1110, 30), (1100, 540)
# Places in Qtractor's windows, which a new configuration lays out alike
# every time. The main window: its File menu, and the first track's plug-in
# entry in the track list's bus column.
FILE_MENU, PLUGIN_ENTRY = (17, 8), (180, 179)
# The Track dialog: the "Audio" type, the "Plugins" tab, the Track tab's
# name field (white while that tab shows), the Plugins tab's "Add..." button.
AUDIO_TYPE, PLUGINS_TAB, NAME_FIELD, ADD_BUTTON = (37, 152), (97, 20), (100, 72), (390, 55)
# The plug-in selection dialog's first row: x, and the rows its text is on.
FIRST_ROW_X, FIRST_ROW_LINES = 60, range(50, 63)
# Buttons from their dialog's bottom right corner: OK in the Track and
# Session dialogs, OK in the warning that the session's folder is new, Save
# in the file dialog; and the area of the first two, which redraw once the
# dialog can be accepted.
OK_FROM_CORNER, WARNING_OK_FROM_CORNER, SAVE_FROM_CORNER = (135, 21), (145, 24), (52, 54)
OK_AREA_FROM_CORNER = (175, 35, 80, 28)
# The plug-in's view, in its own coordinates (its layout is fixed): RUIN's
# knob, and the area of the MIX knob and its value.
RUIN_KNOB, KNOB_RADIUS = (230, 144), 40
MIX_KNOB_AREA = (80, 240, 90, 110)
# The drag: 15 steps of 4 pixels up, each once the last is drawn.
DRAG_STEPS, DRAG_STEP_PIXELS = 15, 4
# The form's sliders, top to bottom (Vibe is a number box, Freeze a check
# box), and Qtractor's names of the parameters and the plug-in's IDs.
SLIDERS = ("Ruin", "Mix", "Width")
RANGE = {"Ruin": 1.0, "Mix": 100.0, "Width": 150.0}
PARAMETER_ID = {"Ruin": "RUIN", "Mix": "MIX"}
# The form's sliders in Qt's Fusion style: a groove filled blue left of the
# handle and grey right of it, a handle bright inside.
GROOVE = (bytes.fromhex("38a1e3"), bytes.fromhex("d9d9d9"))
# A slider is read to within a pixel of its handle's position; values are
# compared to within one and a half.
SLIDER_PIXELS_TOLERANCE = 1.5
SESSION_NAME = "tarnwick"


class Stop(Exception):
    """A failure after which the test's later steps cannot run."""


class Check:
    """Counts failures and keeps pictures of the screen and of each of
    Qtractor's windows at each."""

    def __init__(self, artefacts):
        self.artefacts, self.failures = artefacts, 0

    def fail(self, message):
        print(f"FAIL: {message}", flush=True)
        self.failures += 1
        screen.save_picture(self.path(f"failure-{self.failures}-screen.png"), 0, 0, *SCREEN_SIZE)
        for number, (window, title) in enumerate(qtractor_windows()):
            print(f"  window {hex(window)} \"{title}\" at {screen.geometry(window)}", flush=True)
            save_window(self.path(f"failure-{self.failures}-window-{number}.png"), window)

    def that(self, condition, passed, failed):
        if condition:
            print(passed, flush=True)
        else:
            self.fail(failed)
        return condition

    def path(self, name):
        return os.path.join(self.artefacts, name)


# --- windows, read each from a picture of its own -------------------------

def shown_windows():
    """The windows on the screen, with their titles (Qt's titles, with
    " — Qtractor", are in _NET_WM_NAME, which xwininfo shows)."""
    listed = re.findall(r'^\s*(0x[0-9a-f]+) "(.*)": \(', run("xwininfo", "-root", "-tree"), re.MULTILINE)
    return [(int(window, 16), title) for window, title in listed if screen.shown(int(window, 16))]


def qtractor_windows():
    return [(window, title) for window, title in shown_windows() if title.endswith("Qtractor")]


def window_titled(title):
    """The first window on the screen of that title (a string, or a pattern)."""
    matches = title.search if isinstance(title, re.Pattern) else title.__eq__
    return next((window for window, shown_title in shown_windows() if matches(shown_title)), None)


def popup_menus():
    """Qt's menus: windows of the application's name, bigger than its
    hidden 1 x 1 one."""
    return {window for window, title in shown_windows() if title == "Qtractor" and screen.geometry(window)[2] > 1}


def picture(window):
    """A window's own picture, whatever covers it."""
    for _ in range(5):
        done = subprocess.run(["xwd", "-silent", "-id", str(window)], capture_output=True)
        if done.returncode == 0:
            return XDump(done.stdout)
    raise Stop(f"xwd cannot dump window {hex(window)}: {done.stderr.decode(errors='replace').strip()}")


def area_of(window, x, y, width, height):
    return picture(window).area(x, y, width, height)


def save_window(path, window):
    try:
        dump = picture(window)
        dump.save_png(path, 0, 0, dump.width, dump.height)
    except Stop:
        pass  # the window went away meanwhile


def click(window, x, y, button=1):
    """A click at a point of a window."""
    wx, wy, _, _ = screen.geometry(window)
    xdotool("mousemove", wx + x, wy + y, "click", button)


def click_from_corner(window, dx, dy):
    _, _, width, height = screen.geometry(window)
    click(window, width - dx, height - dy)


def corner_area(window, dx, dy, width, height):
    _, _, window_width, window_height = screen.geometry(window)
    return area_of(window, window_width - dx, window_height - dy, width, height)


def move(window, x, y):
    xdotool("windowmove", "--sync", window, x, y)
    if not wait_until(lambda: screen.geometry(window)[:2] == (x, y), 20):
        raise Stop(f"window {hex(window)} did not move to {x}, {y}")


def changes(window, box, seconds):
    """Whether an area of a window changes within the time."""
    before = area_of(window, *box)
    return wait_until(lambda: area_of(window, *box) != before, seconds) is not None


def settled(read, seconds, still=0.5):
    """What read() answers once it has answered the same for a moment, within
    the time, or None."""
    last = [None, None]

    def same():
        value = read()
        if value != last[0]:
            last[0], last[1] = value, time.monotonic()
        return value if value is not None and time.monotonic() - last[1] >= still else None
    return wait_until(same, seconds)


# --- Qtractor's form of the plug-in's controls -------------------------------

class Slider:
    """A horizontal slider of the form, read from the row through its groove:
    the handle's centre between the centres it has at either end."""

    def __init__(self, y, handle, lowest, highest):
        self.y, self.handle, self.lowest, self.highest = y, handle, lowest, highest

    def __eq__(self, other):
        return vars(self) == vars(other)

    @property
    def fraction(self):
        return (self.handle - self.lowest) / (self.highest - self.lowest)

    @property
    def pixel(self):
        """The part of the range one pixel of the handle's travel stands for."""
        return 1.0 / (self.highest - self.lowest)


def read_slider(y, pixels):
    bright = [min(p) >= 0xf0 for p in pixels]
    groove = [x for x, p in enumerate(pixels) if p in GROOVE]
    # The groove: the longest stretch of its colours, the handle the only
    # gap in it (the value's label, right of it, can hold the grey too).
    stretches = []
    for x in groove:
        if stretches and x - stretches[-1][-1] <= 16:
            stretches[-1].append(x)
        else:
            stretches.append([x])
    groove = max(stretches, key=len, default=[])
    if len(groove) < 100:
        return None
    first, last = groove[0], groove[-1]
    # The bright stretches near it, whole: the handle's is the short one.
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
    # The groove's ends: past its border, or the handle's border where the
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
    """The form's sliders by parameter, or None while it shows another
    number of them."""
    dump = picture(form)
    found = []
    for y in range(dump.height):
        row = dump.row(y)
        slider = read_slider(y, [row[i:i + 3] for i in range(0, len(row), 3)])
        if slider and not (found and y - found[-1].y <= 2):
            found.append(slider)
    return dict(zip(SLIDERS, found)) if len(found) == len(SLIDERS) else None


def form_value(form, name):
    sliders = form_sliders(form)
    return round(sliders[name].fraction * RANGE[name], 4) if sliders else None


def same_as_slider(value, slider_value, name, slider):
    return abs(value - slider_value) <= SLIDER_PIXELS_TOLERANCE * slider.pixel * RANGE[name]


# --- the saved session ---------------------------------------------------------

def saved_values(path):
    """Qtractor's values of the plug-in's parameters in a saved session, by
    its names, and the values in the plug-in's state, by the plug-in's IDs.
    Qtractor keeps the state as qCompress makes it (the length in 4 bytes,
    then zlib), in base64; the plug-in's state is its XML after a header."""
    plugin = next(p for p in ET.parse(path).getroot().iter("plugin") if p.get("type") == "CLAP")
    params = {p.get("name"): float(p.text) for p in plugin.iter("param")}
    config = next(c for c in plugin.iter("config") if c.get("key") == "state")
    packed = base64.b64decode(re.sub(r"\s", "", config.text or ""))
    state = zlib.decompress(packed[4:])
    values = {name.decode(): float(value) for name, value in re.findall(rb'<PARAM id="(\w+)" value="([^"]*)"', state)}
    return params, values


class Qtractor:
    """One Qtractor process and its main window."""

    def __init__(self, check, nullseq, messages, log, session=None):
        self.check, self.messages = check, messages
        self.seen = len(self.lines())
        self.process = subprocess.Popen(["qtractor", *([session] if session else [])], stdout=log, stderr=log,
                                        env=dict(os.environ, LD_PRELOAD=nullseq))
        wanted = "Open session:" if session else "New session:"

        def up():
            if self.process.poll() is not None:
                return "ended"
            if window_titled("Error — Qtractor"):
                return "error"
            window = window_titled(MAIN_TITLE)
            return window if window and self.logged(wanted) else None
        answer = wait_until(up, 90)
        if answer in (None, "ended", "error"):
            raise Stop(f"Qtractor did not open its session ({answer or 'not within 90 s'}): {' | '.join(self.new_lines())}")
        if not self.logged("Session started."):
            raise Stop(f"Qtractor's engine did not start: {' | '.join(self.new_lines())}")
        self.window = answer
        move(self.window, 0, 0)

    def lines(self):
        try:
            with open(self.messages, encoding="utf-8", errors="replace") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def new_lines(self):
        """Its messages since it started (the log goes on from the last run)."""
        return self.lines()[self.seen:]

    def logged(self, text, after=0):
        """The first of its messages, after that many, that holds the text."""
        return next((line for line in self.new_lines()[after:] if text in line), None)

    def press_for(self, key, appeared, what):
        """Presses a key of the main window's until what it does appears. A
        key pressed just after the window was activated can reach Qtractor
        before it has taken the focus in, and Qt then matches no shortcut:
        the key is pressed again while nothing came of it. A second press is
        harmless: the dialogs it opens are modal, and the save it makes
        saves the same session again."""
        for _ in range(6):
            xdotool("windowactivate", "--sync", self.window)
            wait_until(lambda: screen.focus_within(self.window), 10)
            xdotool("key", "--clearmodifiers", key)
            answer = wait_until(appeared, 15)
            if answer:
                return answer
        raise Stop(f"{key} in Qtractor's main window did not {what}")

    def menu_item(self, x, y, button, key, what):
        """A menu opened with a click at a point of the main window, and its
        item of that key (the menu takes the keys while it is open)."""
        before = popup_menus()
        click(self.window, x, y, button)
        if not wait_until(lambda: popup_menus() - before, 20):
            raise Stop(f"no menu for {what}")
        xdotool("key", key)
        if not wait_until(lambda: not popup_menus() - before, 20):
            raise Stop(f"the menu for {what} did not close")

    def quit(self):
        """File > Exit."""
        if self.process.poll() is None:
            xdotool("key", "Escape")
            self.menu_item(*FILE_MENU, 1, "x", "File > Exit")
        try:
            self.process.wait(60)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise Stop("Qtractor did not quit from File > Exit")


class Test:
    def __init__(self, arguments):
        self.clap, self.nullseq, self.messages, artefacts = arguments
        self.check = Check(artefacts)
        self.log = open(self.check.path("qtractor.log"), "ab")
        self.qtractor = self.editor = self.view = self.form = None

    def start(self, session=None):
        self.qtractor = Qtractor(self.check, self.nullseq, self.messages, self.log, session)
        self.editor = self.view = self.form = None

    def pictures(self, name):
        for window, kind in ((self.editor, "window"), (self.form, "form")):
            if window:
                save_window(self.check.path(f"{name}-{kind}.png"), window)

    def plugin_windows(self):
        """The plug-in's window, which holds its view, and Qtractor's form."""
        windows = [window for window, title in shown_windows() if title == PLUGIN_TITLE]
        editors = [window for window in windows if screen.child_of_size(window, *VIEW_SIZE)]
        return editors[0] if editors else None, next((w for w in windows if w not in editors), None)

    # --- the steps ---------------------------------------------------------

    def insert_from_the_dialog(self):
        track = self.qtractor.press_for("shift+Insert", lambda: window_titled("Track — Qtractor"), "open the Track dialog")
        ok_area = corner_area(track, *OK_AREA_FROM_CORNER)
        click(track, *AUDIO_TYPE)
        if not wait_until(lambda: corner_area(track, *OK_AREA_FROM_CORNER) != ok_area, 20):
            raise Stop("the Track dialog's OK is not enabled once Audio is chosen")
        click(track, *PLUGINS_TAB)
        if not wait_until(lambda: area_of(track, *NAME_FIELD, 1, 1) != [b"\xff\xff\xff"], 20):
            raise Stop("the Track dialog did not show its Plugins tab")
        click(track, *ADD_BUTTON)
        # The first opening scans the plug-in folders, out of Qtractor's
        # process; the list shows the CLAP, its only plug-in, after that.
        selection = wait_until(lambda: window_titled("Plugins — Qtractor"), 30)
        if not selection:
            raise Stop("\"Add...\" did not open the plug-in selection dialog")

        def row_written():
            rows = area_of(selection, 5, FIRST_ROW_LINES[0], 115, len(FIRST_ROW_LINES))
            return any(sum(1 for i in range(0, len(row), 3) if max(row[i:i + 3]) < 100) >= 3 for row in rows)
        if not wait_until(row_written, 60):
            raise Stop("the plug-in selection dialog lists no plug-in")
        save_window(self.check.path("2-selection.png"), selection)
        x, y, _, _ = screen.geometry(selection)
        double_click(x + FIRST_ROW_X, y + FIRST_ROW_LINES[len(FIRST_ROW_LINES) // 2])
        # Qtractor opens the plug-in's window on inserting it, by default.
        self.editor = wait_until(lambda: self.plugin_windows()[0], 60)
        if not self.editor:
            raise Stop("no plug-in window came after the double-click in the plug-in selection dialog")
        move(self.editor, *EDITOR_AT)
        click_from_corner(track, *OK_FROM_CORNER)
        if not wait_until(lambda: not screen.shown(track), 20):
            raise Stop("the Track dialog did not close on OK")
        print("Qtractor: Track > Add Track, Audio, and TARNWICK double-clicked in the plug-in selection dialog of its "
              "Plugins tab: Qtractor inserts it and opens its window", flush=True)

    def window_holds_the_view(self):
        self.view = screen.child_of_size(self.editor, *VIEW_SIZE)
        _, _, width, height = screen.geometry(self.editor)
        drawn = settled(lambda: len(set(area_of(self.view, 0, 0, *VIEW_SIZE))) > 1 or None, 30)
        if not self.check.that(self.view and drawn, f"Qtractor: the plug-in's window ({width} x {height}) holds its "
                                                    f"{VIEW_SIZE[0]} x {VIEW_SIZE[1]} view, drawn",
                               f"the plug-in's window ({width} x {height}) holds no drawn {VIEW_SIZE[0]} x {VIEW_SIZE[1]} view"):
            raise Stop("no view to drive")

    def open_form(self):
        self.qtractor.menu_item(*PLUGIN_ENTRY, 3, "p", "the plug-in's entry in the track list")
        self.form = wait_until(lambda: self.plugin_windows()[1], 30)
        if not self.form:
            raise Stop("\"Properties...\" in the plug-in's menu did not open Qtractor's form of its controls")
        move(self.form, *FORM_AT)
        if not settled(lambda: form_sliders(self.form) and True, 30):
            raise Stop(f"Qtractor's form does not show the sliders of {', '.join(SLIDERS)}")

    def turn_ruin_up(self):
        before = form_value(self.form, "Ruin")
        vx, vy, _, _ = screen.geometry(self.view)
        kx, ky = vx + RUIN_KNOB[0], vy + RUIN_KNOB[1]
        knob = (RUIN_KNOB[0] - KNOB_RADIUS, RUIN_KNOB[1] - KNOB_RADIUS, 2 * KNOB_RADIUS, 2 * KNOB_RADIUS)
        xdotool("mousemove", kx, ky, "mousedown", 1)
        for step in range(1, DRAG_STEPS + 1):
            drawn = area_of(self.view, *knob)
            xdotool("mousemove", kx, ky - DRAG_STEP_PIXELS * step)
            wait_until(lambda: area_of(self.view, *knob) != drawn, 10)
        xdotool("mouseup", 1)

        def ruin_up():
            sliders = form_sliders(self.form)
            return round(sliders["Ruin"].fraction, 4) if sliders and sliders["Ruin"].fraction > sliders["Ruin"].pixel else None
        ruin = settled(ruin_up, 30)
        self.pictures("4-ruin-turned")
        return self.check.that(ruin, f"Qtractor: RUIN dragged up in the plug-in's window, Qtractor's Ruin slider follows "
                                     f"({before} to {ruin})",
                               f"RUIN dragged up in the plug-in's window, Qtractor's Ruin slider stays at {form_value(self.form, 'Ruin')}")

    def move_mix_down(self):
        sliders = form_sliders(self.form)
        mix, before = sliders["Mix"], round(sliders["Mix"].fraction * RANGE["Mix"], 4)
        drawn = area_of(self.view, *MIX_KNOB_AREA)
        xdotool("windowactivate", "--sync", self.form)
        wait_until(lambda: screen.focus_within(self.form), 10)
        # A click on the handle takes the keyboard without moving the slider;
        # a page is a tenth of its range.
        click(self.form, round(mix.handle), mix.y)
        xdotool("key", "Next", "Next")
        moved = settled(lambda: (lambda s: s and before - s["Mix"].fraction * RANGE["Mix"] > 15 and s)(form_sliders(self.form)) or None, 30)
        value = round(moved["Mix"].fraction * RANGE["Mix"], 4) if moved else form_value(self.form, "Mix")
        if not moved:
            self.check.fail(f"two pages down did not move Qtractor's Mix slider ({before} to {value})")
            return None
        shown = wait_until(lambda: area_of(self.view, *MIX_KNOB_AREA) != drawn, 30)
        settled(lambda: area_of(self.view, *MIX_KNOB_AREA), 10)
        self.pictures("5-mix-moved")
        self.check.that(shown, f"Qtractor: Qtractor's Mix slider two pages down ({before} to {value}), the plug-in's window "
                               f"redraws its MIX knob",
                        f"Qtractor's Mix slider two pages down ({before} to {value}), the plug-in's window does not redraw its MIX knob")
        return moved

    def save_as_new_session(self):
        main = self.qtractor
        session = main.press_for("ctrl+s", lambda: window_titled("Session — Qtractor"), "open the Session dialog")
        wait_until(lambda: screen.focus_within(session), 20)
        ok_area = corner_area(session, *OK_AREA_FROM_CORNER)
        xdotool("type", "--delay", 40, SESSION_NAME)
        if not wait_until(lambda: corner_area(session, *OK_AREA_FROM_CORNER) != ok_area, 20):
            raise Stop(f"the Session dialog's OK is not enabled once \"{SESSION_NAME}\" is typed")
        click_from_corner(session, *OK_FROM_CORNER)
        # Qtractor asks before it makes the session's folder.
        asked = wait_until(lambda: window_titled("Warning — Qtractor") or window_titled("Save Session — Qtractor"), 30)
        if asked and window_titled("Warning — Qtractor") == asked:
            click_from_corner(asked, *WARNING_OK_FROM_CORNER)
            asked = wait_until(lambda: window_titled("Save Session — Qtractor"), 30)
        if not asked:
            raise Stop("no file dialog came after the Session dialog")
        saves = len([line for line in main.new_lines() if "Save session:" in line])
        click_from_corner(asked, *SAVE_FROM_CORNER)
        return self.saved_file(saves)

    def save_again(self):
        main = self.qtractor
        saves = len([line for line in main.new_lines() if "Save session:" in line])
        main.press_for("ctrl+s", lambda: len([line for line in main.new_lines() if "Save session:" in line]) > saves,
                       "save the session")
        return self.saved_file(saves)

    def saved_file(self, saves):
        """The file of the next save after so many, once Qtractor says it
        saved it."""
        main = self.qtractor
        line = wait_until(lambda: ([line for line in main.new_lines() if "Save session:" in line][saves:] or [None])[0], 60)
        if not line:
            raise Stop("Qtractor did not say it saved the session")
        path = re.search(r'Save session: "(.*)"', line)[1]
        kept = self.check.path(f"saved-{saves + 1}-{os.path.basename(path)}")
        shutil.copy(path, kept)
        return path, saved_values(kept)

    def check_saved(self, what, saved, wanted, sliders):
        params, state = saved
        for name, value in wanted.items():
            param, in_state = params.get(name), state.get(PARAMETER_ID[name])
            self.check.that(param is not None and same_as_slider(param, value, name, sliders[name])
                            and in_state is not None and abs(in_state - param) <= 1.0e-4 * RANGE[name],
                            f"Qtractor: {what}, {name} is {param} in Qtractor's values and {in_state} in the "
                            f"plug-in's state, as the form shows ({value})",
                            f"{what}, {name} is {param} in Qtractor's values and {in_state} in the plug-in's state, "
                            f"where the form shows {value}")

    def run(self):
        try:
            self.start()
            print("Qtractor: started with a new session, its engine on the test's JACK server", flush=True)
            self.insert_from_the_dialog()
            self.window_holds_the_view()
            self.open_form()
            self.pictures("3-inserted")
            ruin = self.turn_ruin_up()
            moved = self.move_mix_down()
            if not moved or not ruin:
                raise Stop()  # said already
            wanted = {name: round(moved[name].fraction * RANGE[name], 4) for name in PARAMETER_ID}

            path, saved = self.save_as_new_session()
            self.check_saved("saved", saved, wanted, moved)
            values = {name: saved[0][name] for name in PARAMETER_ID}
            self.qtractor.quit()

            self.start(path)
            self.open_form()
            self.editor, self.view = self.plugin_windows()[0], None
            self.pictures("7-reopened")
            sliders = form_sliders(self.form)
            for name, value in values.items():
                shown = round(sliders[name].fraction * RANGE[name], 4)
                self.check.that(same_as_slider(value, shown, name, sliders[name]),
                                f"Qtractor: reopened, the form's {name} slider shows the saved {value} ({shown})",
                                f"reopened, the form's {name} slider shows {shown}, not the saved {value}")
            _, saved = self.save_again()
            self.check_saved("reopened and saved again", saved, {n: v for n, v in values.items()}, sliders)
            self.qtractor.quit()
        except Stop as stop:
            if str(stop):
                self.check.fail(str(stop))
        finally:
            if self.qtractor and self.qtractor.process.poll() is None:
                self.qtractor.process.kill()
                self.qtractor.process.wait()
            if os.path.exists(self.messages):
                shutil.copy(self.messages, self.check.path("messages.log"))
        return 1 if self.check.failures else 0


if __name__ == "__main__":
    sys.exit(Test(sys.argv[1:]).run())
