#!/usr/bin/env python3
"""MusE's windows, driven with mouse and keys as a musician works in them, for
the LV2 (muse-window.sh sets up Xvfb, the window manager, JACK and MusE's
files, and starts this):
 1. MusE opens a project whose output track holds TARNWICK at Mix 80, with
    the two windows the project had open: the plug-in's own, and MusE's form
    of its controls;
 2. the plug-in's window must hold its 460 x 440 view, drawn, at the
    window's top left (the window's place on the screen is MusE's choice:
    the test prints where MusE asked the window manager to put it);
 3. RUIN's knob is dragged up in the plug-in's window: the number in the
    form's Ruin box must follow;
 4. 30 is typed into the form's Mix box: the plug-in's window must redraw its
    MIX knob;
 5. the project is saved (Ctrl+S): MusE's values of Ruin and Mix in the file
    and the plug-in's state in it must agree, Mix at 30;
 6. MusE quits (Alt+F4 in its main window) without asking to save, and opens
    the saved file again: the plug-in's window must draw RUIN and MIX as it
    did before the quit, and the form its Ruin and Mix boxes.

MusE opens the plug-in's window and its form at the screen's top left, one
over the other, and its main window over both once it takes the keyboard;
the form and the main window are moved aside first. Each window is read
from a picture of its own. A picture of the plug-in's window and of the form
after each step goes to the artefacts folder, with the screen and each of
MusE's windows at each failure, the saved project and MusE's output.

Nothing waits a fixed time where something on the screen or on disk can be
waited for; the waits' limits only bound a failure.

    muse_window.py PROJECT ARTEFACTS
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
from media import framework_state_values  # noqa: E402
from screen import (Stop, area_of, click_in, move_window, overlap, run, save_window, settled,  # noqa: E402
                    shown_windows, wait_until, window_titled, xdotool)

SCREEN_SIZE = (2400, 1000)
PLUGIN_TITLE = "Out 1: TARNWICK LV2 — MusE"
FORM_TITLE = re.compile(r"^Out 1: TARNWICK LV2-0 : urn:zobra:tarnwick — MusE$")
MAIN_TITLE = re.compile(r"^MusE Project: .* — MusE$")
# Where the form and the main window go, right of the plug-in's window.
FORM_AT, MAIN_AT = (480, 0), (900, 0)
# The insides of the form's value boxes (their frames show where the
# keyboard is), in its own coordinates: a new configuration lays the form
# out alike every time.
RUIN_BOX, MIX_BOX = (121, 105, 54, 20), (121, 168, 54, 20)
TYPED_MIX = 30.0
# MusE's values and the state's agree to the state's float.
TOLERANCE = 1.0e-4


def keep_pictures(number, path):
    screen.save_failure_pictures(path, number, SCREEN_SIZE, "MusE")


def saved_values(path):
    """MusE's values of the plug-in's controls in a saved project, by MusE's
    names, and the values in the plug-in's state, by the plug-in's IDs.
    MusE keeps the state as a Qt map of the state's keys to their values,
    packed as qCompress packs it (its length in 4 bytes, then zlib) in
    base64; the plug-in's value is its text, in 8-bit characters."""
    plugin = next(p for p in ET.parse(path).getroot().iter("plugin") if p.get("uri") == "urn:zobra:tarnwick")
    controls = {c.get("name"): float(c.get("val")) for c in plugin.iter("control")}
    custom = plugin.findtext("customData") or ""
    state = zlib.decompress(base64.b64decode(re.sub(r"\s", "", custom))[4:]) if custom.strip() else b""
    return controls, framework_state_values(state)


def take_keyboard(window, what):
    xdotool("windowactivate", "--sync", window)
    if not wait_until(lambda: screen.focus_within(window), 10):
        raise Stop(f"{what} did not take the keyboard")


def modified(path):
    """When a file was last written, or None while it is not there."""
    try:
        return os.stat(path).st_mtime_ns
    except FileNotFoundError:
        return None


class MusE:
    def __init__(self, project, log):
        self.process = subprocess.Popen(["muse", "-j", "-J", project], stdout=log, stderr=log,
                                        cwd=os.path.dirname(project), start_new_session=True)
        self.main = self.wait_for(MAIN_TITLE, "its main window")

    def running(self):
        return self.process.poll() is None

    def wait_for(self, title, what, seconds=60):
        """The window of that title (a string, a pattern, or a finder) once
        it shows."""
        find = title if callable(title) else (lambda: window_titled(title))
        window = wait_until(lambda: not self.running() or find(), seconds)
        if not self.running():
            raise Stop(f"MusE ended (status {self.process.returncode}) before it showed {what}")
        if not window:
            raise Stop(f"MusE did not show {what}")
        return window

    def press(self, keys):
        take_keyboard(self.main, "MusE's main window")
        xdotool("key", keys)

    def quit(self):
        self.press("alt+F4")
        if not wait_until(lambda: not self.running(), 60):
            asked = [title for _, title in shown_windows() if title.endswith("MusE")]
            raise Stop(f"MusE did not quit on Alt+F4 in its main window; its windows: {asked}")

    def end(self):
        if self.running():
            os.killpg(self.process.pid, 9)
            self.process.wait()


class Test:
    def __init__(self, arguments):
        self.project, artefacts = arguments
        self.check = Check(artefacts, keep_pictures)
        self.log = open(self.check.path("muse.log"), "ab")
        self.muse = self.editor = self.view = self.form = None

    def pictures(self, name):
        for window, kind in ((self.editor, "window"), (self.form, "form")):
            if window:
                save_window(self.check.path(f"{name}-{kind}.png"), window)

    def open_project(self):
        self.muse = MusE(self.project, self.log)

        def editor():
            window = window_titled(PLUGIN_TITLE)
            return window if window and screen.child_of_size(window, *plugin_view.SIZE) else None
        self.editor = self.muse.wait_for(editor, "the plug-in's window")
        self.form = self.muse.wait_for(FORM_TITLE, "its form of the plug-in's controls")
        self.view = screen.child_of_size(self.editor, *plugin_view.SIZE)
        # A project opened again puts the main window back where it was.
        settled(lambda: [screen.geometry(w) for w in (self.editor, self.form, self.muse.main)], 30)
        for window, place in ((self.form, FORM_AT), (self.muse.main, MAIN_AT)):
            if self.overlapping(window):
                move_window(window, *place)
        if any(self.overlapping(window) for window in (self.editor, self.form)):
            places = [screen.geometry(w) for w in (self.editor, self.form, self.muse.main)]
            raise Stop(f"MusE's windows overlap: the plug-in's {places[0]}, the form {places[1]}, the main {places[2]}")

    def overlapping(self, window):
        """Whether a window overlaps another of the three."""
        others = [w for w in (self.editor, self.form, self.muse.main) if w != window]
        return any(overlap(screen.geometry(window), screen.geometry(other)) for other in others)

    def window_holds_the_view(self):
        x, y, width, height = screen.geometry(self.editor)
        drawn = plugin_view.drawn(self.view, 30)
        at_its_corner = screen.geometry(self.view)[:2] == (x, y)
        asked = re.search(r"user specified location: (-?\d+, -?\d+)", run("xprop", "-id", str(self.editor), "WM_NORMAL_HINTS"))
        if not self.check.that(drawn and at_its_corner,
                               f"MusE: the plug-in's window ({width} x {height}) holds its {plugin_view.SIZE[0]} x "
                               f"{plugin_view.SIZE[1]} view, drawn, at its top left; MusE asked for the window at "
                               f"{asked[1] if asked else 'no place'}, and it opened at {x}, {y}",
                               f"the plug-in's window ({width} x {height}) holds no drawn {plugin_view.SIZE[0]} x "
                               f"{plugin_view.SIZE[1]} view at its top left"):
            raise Stop()

    def turn_ruin_up(self):
        before = settled(lambda: area_of(self.form, *RUIN_BOX), 30)
        plugin_view.turn_ruin_up(self.view)
        followed = settled(lambda: area_of(self.form, *RUIN_BOX) != before or None, 30)
        self.pictures("3-ruin-turned")
        return self.check.that(followed, "MusE: RUIN dragged up in the plug-in's window, the form's Ruin box follows",
                               "RUIN dragged up in the plug-in's window, the form's Ruin box stays as it was")

    def type_mix(self):
        drawn = settled(lambda: area_of(self.view, *plugin_view.MIX_KNOB_AREA), 30)
        take_keyboard(self.form, "MusE's form")
        click_in(self.form, MIX_BOX[0] + MIX_BOX[2] // 2, MIX_BOX[1] + MIX_BOX[3] // 2)
        xdotool("key", "ctrl+a")
        xdotool("type", "--delay", 40, f"{TYPED_MIX:g}")
        xdotool("key", "Return")
        redrawn = settled(lambda: area_of(self.view, *plugin_view.MIX_KNOB_AREA) != drawn or None, 30)
        self.pictures("4-mix-typed")
        return self.check.that(redrawn, f"MusE: {TYPED_MIX:g} typed into the form's Mix box, the plug-in's window "
                                        f"redraws its MIX knob",
                               f"{TYPED_MIX:g} typed into the form's Mix box, the plug-in's window does not redraw "
                               f"its MIX knob")

    def save(self):
        written = modified(self.project)
        self.muse.press("ctrl+s")
        if not wait_until(lambda: modified(self.project) not in (written, None) and self.readable(), 60):
            raise Stop("Ctrl+S in MusE's main window did not save the project")
        shutil.copy(self.project, self.check.path("saved.med"))
        controls, state = saved_values(self.project)
        ruin, mix = controls.get("Ruin"), controls.get("Mix")
        agree = all(controls.get(name) is not None and state.get(parameter) is not None
                    and abs(controls[name] - state[parameter]) <= TOLERANCE
                    for name, parameter in (("Ruin", "RUIN"), ("Mix", "MIX")))
        self.check.that(agree and ruin and ruin > 0 and mix == TYPED_MIX,
                        f"MusE: saved, Ruin is {ruin} and Mix {mix} in MusE's values, RUIN {state.get('RUIN')} "
                        f"and MIX {state.get('MIX')} in the plug-in's state",
                        f"saved, Ruin is {ruin} and Mix {mix} in MusE's values, RUIN {state.get('RUIN')} and MIX "
                        f"{state.get('MIX')} in the plug-in's state, not a turned Ruin and Mix {TYPED_MIX:g} in both")

    def readable(self):
        try:
            saved_values(self.project)
            return True
        except (ET.ParseError, StopIteration, zlib.error, ValueError):
            return False  # being written

    def shown_values(self):
        return [area_of(self.view, *plugin_view.RUIN_KNOB_AREA), area_of(self.view, *plugin_view.MIX_KNOB_AREA),
                area_of(self.form, *RUIN_BOX), area_of(self.form, *MIX_BOX)]

    def run(self):
        try:
            self.open_project()
            print("MusE: opened the project, with the plug-in's window and MusE's form of its controls", flush=True)
            self.window_holds_the_view()
            self.pictures("2-opened")
            if not (self.turn_ruin_up() and self.type_mix()):
                raise Stop()
            self.save()
            shown = settled(self.shown_values, 30)
            if shown is None:
                raise Stop("the plug-in's window or the form did not settle after the save")
            self.muse.quit()
            print("MusE: quit without asking to save", flush=True)

            self.open_project()
            reopened = settled(lambda: all(screen.differing_share(now, then) == 0
                                           for now, then in zip(self.shown_values(), shown)) or None, 30)
            self.pictures("6-reopened")
            self.check.that(reopened, "MusE: reopened, the plug-in's window draws RUIN and MIX, and the form its "
                                      "Ruin and Mix boxes, as they were saved",
                            "reopened, the plug-in's window or the form draws RUIN or MIX otherwise than when saved")
            self.muse.quit()
        except Stop as stop:
            if str(stop):
                self.check.fail(str(stop))
        finally:
            if self.muse:
                self.muse.end()
        return 1 if self.check.failures else 0


if __name__ == "__main__":
    sys.exit(Test(sys.argv[1:]).run())
