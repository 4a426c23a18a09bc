#!/usr/bin/env python3
"""Ardour's window, driven with mouse and keys as a musician works in it, for
the VST3 and then the LV2 (ardour-window.sh sets up Xvfb, the window manager
and Ardour's files, and starts this):
 1. a session with a stereo track (made headless) opens in Ardour's window,
    on Ardour's dummy audio backend at 48 kHz;
 2. in the mixer, a double-click in the track's empty processor box opens
    Ardour's plug-in selector; TARNWICK of the format is found by name and
    inserted;
 3. a double-click on its entry in the mixer strip opens its window: the
    plug-in's view must be 460 x 440 and look as the window picture tool
    draws the plug-in;
 4. after a click in the plug-in's window, the space bar must start Ardour's
    transport (its clock moves), and after another, stop it; a value typed
    into RUIN's box at once after the click must reach the plug-in;
 5. the first factory preset of Ardour's preset menu in the plug-in's window:
    the window must show it, and once saved, Ardour's values must be its;
 6. RUIN's automation set to Touch (headless): Ardour's values must stay the
    preset's;
 7. reopened, the window must show the preset; with the transport rolling,
    RUIN's knob is dragged up in the plug-in's window and let go, and once
    saved RUIN's automation must hold the move and the other values must
    still be the preset's.
A picture of the plug-in's window after each step goes to the artefacts
folder, with Ardour's main window and the screen at each failure.

Nothing waits a fixed time where something on the screen or on disk can be
waited for; the waits' limits only bound a failure.

    ardour_window.py VST3_BUNDLE LV2_BUNDLE SNAPSHOT_TOOL PRESET_TOOL PRESET_DATA ARTEFACTS
"""
import json
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import plugin_view  # noqa: E402
import screen  # noqa: E402
from check import Check  # noqa: E402
from screen import double_click, wait_until, xdotool  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SCREEN_SIZE = (1600, 1000)

# Ardour's theme colours, by which its window is read: the mixer strip's
# fader entry, a plug-in entry after the fader, the clocks.
FADER_BLUE, PLUGIN_GREEN, CLOCK_GREEN = "526d94", "617552", "78cd2f"
# The "Mix" button at the right end of Ardour's toolbar (7.3 and 8.12 alike),
# from the window's top right corner.
MIX_BUTTON_FROM_TOP_RIGHT = (21, 72)
# The menu bar across the window's top, with the DSP load at its right end.
MENU_BAR_HEIGHT = 26
# The mixer's strips stand right of its lists; the editor's own strip (Ardour
# 8 shows one) at the window's left edge.
STRIPS_FROM_LEFT = 150
# Below the fader entry lies the strip's empty processor box.
EMPTY_BOX_BELOW_FADER = 30
# The plug-in selector: the rows the formats' entries are on once "tarnwick"
# is typed (the LV2 first), and its "Insert Plugin(s)" button from the
# window's bottom right corner.
SELECTOR_ROW = {"LV2": 54, "VST3": 75}
SELECTOR_ROW_X = 90
INSERT_BUTTON_FROM_CORNER = (66, 30)
# Where the plug-in's window goes: away from Ardour's clocks.
PLUGIN_WINDOW_AT = (1100, 480)
# The plug-in's window: its preset menu button, the menu's first item, and
# where the second to fourth items are drawn.
PRESET_MENU_BUTTON = (207, 17)
FIRST_PRESET_ITEM = (220, 39)
LATER_PRESET_ITEMS = (183, 50, 30, 50)
# The plug-in's view, in its own coordinates (its layout is fixed).
PANEL_EMPTY_SPOT = (420, 200)
RUIN_BOX = (230, 203)
RUIN_KNOB = (230, 135)
KNOB_RADIUS = 40
# The drag: 15 steps of 4 pixels up, at about a musician's pace.
DRAG_STEPS, DRAG_STEP_PIXELS, DRAG_STEP_PAUSE = 15, 4, 0.1
# A view drawn as the plug-in draws some values differs from that drawing in
# less than 0.05 % of its pixels (one differing from a preset only in RUIN,
# by 0.08, differs in 0.19 %); the first view may differ by up to 1 %.
SAME_DRAWING, FIRST_VIEW, TYPED_VALUE = 0.0005, 0.01, 0.002
# The moved automation: several points spanning at least 0.1.
SMALLEST_MOVE = 0.1


class Ardour:
    """One Ardour process with a session open in its window."""

    def __init__(self, session, check, log):
        self.session, self.check = session, check
        self.session_file = os.path.join(session, "tarnwick.ardour")
        self.process = subprocess.Popen(["timeout", "-k", "5", "600", "ardour", self.session_file], stdout=log, stderr=log,
                                        env=dict(os.environ, ARDOUR_TRY_AUTOSTART_ENGINE="1"))
        self.window = wait_until(lambda: screen.window_named("tarnwick - Ardour"), 90)
        # Up once its clocks are drawn and the window has settled.
        if self.window and not (wait_until(lambda: self.geometry()[2] > 0 and self.clock_area(), 60)
                                and wait_until(lambda: screen.still_for(*self.below_menu_bar(), 1.0), 30)):
            self.check.fail("Ardour's window did not finish drawing")
            self.window = None
        if self.window:
            xdotool("windowactivate", "--sync", self.window)

    def quit(self):
        """Saves, then quits."""
        modified = os.path.getmtime(self.session_file)
        xdotool("key", "Escape")
        xdotool("windowactivate", "--sync", self.window)
        xdotool("key", "Escape", "ctrl+s")
        wait_until(lambda: os.path.getmtime(self.session_file) != modified, 20)
        xdotool("key", "ctrl+q")
        # Changes made after the save (the transport's position) make Ardour
        # ask; its default answer saves and quits.
        asking = lambda: screen.window_named("^Unsaved Session$")
        wait_until(lambda: self.process.poll() is not None or asking(), 20)
        unsaved = self.process.poll() is None and asking()
        if unsaved:
            xdotool("windowactivate", "--sync", unsaved, "key", "Return")
        try:
            self.process.wait(60)
        except subprocess.TimeoutExpired:
            self.check.fail("Ardour did not quit")
            self.process.kill()
            self.process.wait()

    def geometry(self):
        return screen.geometry(self.window)

    def below_menu_bar(self):
        """The window without its menu bar, whose DSP load changes every second."""
        x, y, width, height = self.geometry()
        return x, y + MENU_BAR_HEIGHT, width, max(height - MENU_BAR_HEIGHT, 0)

    def fader_entry(self):
        """The fader's entry in the first mixer strip, only where the mixer shows."""
        x, y, _, height = self.geometry()
        box = screen.find_colour(FADER_BLUE, 12, x, y, 1000, height, first_patch=True)
        if box and 60 < box[2] < 160 and box[3] < 20 and box[0] - x > STRIPS_FROM_LEFT:
            return box
        return None

    def plugin_entry(self):
        x, y, _, height = self.geometry()
        return screen.find_colour(PLUGIN_GREEN, 12, x + STRIPS_FROM_LEFT, y, 1000, height, first_patch=True)

    def mixer_shown(self):
        """The mixer's first strip: its fader entry, or the plug-in's entry
        where a reopened Ardour draws the fader's otherwise."""
        return self.fader_entry() or self.plugin_entry()

    def show_mixer(self):
        """The "Mix" button shows the mixer whichever view is up (the key
        toggles, and a reopening Ardour took it late or not at all)."""
        for _ in range(2):
            x, y, width, _ = self.geometry()
            xdotool("windowactivate", "--sync", self.window)
            xdotool("mousemove", x + width - MIX_BUTTON_FROM_TOP_RIGHT[0], y + MIX_BUTTON_FROM_TOP_RIGHT[1], "click", 1)
            if wait_until(self.mixer_shown, 30):
                return

    def clock_area(self):
        """Ardour's clocks: the theme's clock green in the top of its window."""
        x, y, width, _ = self.geometry()
        return screen.find_colour(CLOCK_GREEN, 6, x, y, width, 120)

    def toggle_transport(self):
        xdotool("windowactivate", "--sync", self.window)
        xdotool("key", "space")


class PluginWindow:
    """The plug-in's window in Ardour, and the plug-in's own view in it."""

    def __init__(self, ardour, form, check):
        self.ardour, self.form, self.check = ardour, form, check
        self.window = self.view = None

    def open_from_strip(self):
        # A reopened session shows the windows that were open when it was saved.
        title = rf"TARNWICK.*\[{self.form}\]"
        self.window = screen.window_named(title)
        if not self.window:
            entry = wait_until(self.ardour.plugin_entry, 20)
            if not entry:
                self.check.fail(f"{self.form}: no plug-in entry in the mixer strip")
                return False
            double_click(entry[0] + entry[2] // 2, entry[1] + entry[3] // 2)
            self.window = wait_until(lambda: screen.window_named(title), 20)
        if not self.window:
            self.check.fail(f"{self.form}: no window opened from the strip")
            return False
        self.view = wait_until(lambda: screen.child_of_size(self.window, *plugin_view.SIZE), 10)
        if not self.view:
            self.check.fail(f"{self.form}: the window holds no {plugin_view.SIZE[0]} x {plugin_view.SIZE[1]} view")
            return False
        xdotool("windowmove", self.window, *PLUGIN_WINDOW_AT)
        wait_until(lambda: screen.geometry(self.window)[:2] != (0, 0) and screen.still_for(*screen.geometry(self.window), 0.3), 10)
        return True

    def point(self, x, y):
        """A point of the plug-in's view on the screen."""
        vx, vy, _, _ = screen.geometry(self.view)
        return vx + x, vy + y

    def picture(self, name):
        screen.save_picture(os.path.join(self.check.artefacts, f"{name}.png"), *screen.geometry(self.window))

    def close(self):
        xdotool("key", "Escape")  # a menu left open holds the keyboard
        # Menus closed; then the window manager's Close.
        xdotool("windowactivate", "--sync", self.window, "key", "Escape", "alt+F4")
        wait_until(lambda: not screen.shown(self.window), 10)


class Test:
    def __init__(self, arguments):
        (self.vst3, self.lv2, self.snapshot_tool, self.preset_tool, self.preset_data, artefacts) = arguments
        self.scratch = tempfile.mkdtemp()
        self.check = Check(artefacts, lambda number, path: screen.save_picture(path(f"failure-{number}.png"), 0, 0, *SCREEN_SIZE))
        self.log = open(os.path.join(self.scratch, "ardour.log"), "ab")
        self.drawings = {}
        with open(self.preset_data) as f:
            self.preset_names = [p["name"] for p in json.load(f)]

    # --- what the plug-in draws and holds ---------------------------------

    def drawing_of(self, *settings):
        """The plug-in's own drawing of its window at these settings, made
        once."""
        if settings not in self.drawings:
            path = os.path.join(self.scratch, f"expected-{len(self.drawings)}.png")
            subprocess.run([self.snapshot_tool, path, *settings], check=True, capture_output=True)
            self.drawings[settings] = path
        return self.drawings[settings]

    def view_differs(self, window, *settings):
        """The share of the view's pixels that differ from the drawing."""
        return screen.share_differing(*screen.geometry(window.view), self.drawing_of(*settings))

    def view_settles_on(self, window, limit, seconds, *settings):
        """The share of differing pixels once the view is within the limit of
        the drawing, or the last share when it is not within the time."""
        last = [1.0]

        def close():
            last[0] = self.view_differs(window, *settings)
            return last[0] < limit

        wait_until(close, seconds, interval=0.3)
        return last[0]

    def preset_shown(self, window):
        """The factory preset whose drawing the view shows: the one drawn
        closest, when it is the same drawing."""
        best, least = None, 1.0
        for name in self.preset_names:
            differs = self.view_differs(window, "--preset", name)
            if differs < least:
                best, least = name, differs
            if least == 0.0:
                break
        return best if least < SAME_DRAWING else None

    def preset_values(self, name):
        """A preset's values from 0 to 1, as hosts see them, by parameter ID."""
        listing = subprocess.run([self.preset_tool, self.preset_data, "--values", name], capture_output=True, text=True, check=True).stdout
        return {line.split()[0]: float(line.split()[2]) for line in listing.splitlines()}

    # --- Ardour's session, headless ----------------------------------------

    def lua(self, *arguments):
        command = ["timeout", "-k", "5", "120", os.path.join(os.environ["TARNWICK_ARDOUR_LIB"], "luasession"),
                   os.path.join(HERE, "session.lua"), *arguments]
        output = subprocess.run(command, capture_output=True, text=True).stdout
        return [line for line in output.splitlines() if not line.startswith("[WARNING]")]

    def saved(self, session):
        """Ardour's saved values from 0 to 1, RUIN's automation mode and its
        points' values."""
        lines = [line.split() for line in self.lua("values", session, "tarnwick", "RUIN")]
        values = {line[1]: float(line[2]) for line in lines if line[0] == "value"}
        mode = next((line[2] for line in lines if line[0] == "mode"), None)
        points = [float(line[2]) for line in lines if line[0] == "point"]
        return values, mode, points

    def values_are(self, values, wanted, leave_out=()):
        return all(abs(values.get(k, -1.0) - v) < 1.0e-4 for k, v in wanted.items() if k not in leave_out)

    # --- the steps ----------------------------------------------------------

    def insert_plugin(self, ardour, form):
        fader = ardour.fader_entry()
        if not fader:
            self.check.fail(f"{form}: no fader entry in the mixer strip")
            return False
        x, y, width, height = fader
        double_click(x + width // 2, y + height + EMPTY_BOX_BELOW_FADER)
        selector = wait_until(lambda: screen.window_named("^Plugin Selector$"), 20)
        if not selector:
            self.check.fail(f"{form}: the plug-in selector did not open")
            return False
        area = screen.geometry(selector)
        # Typed once the selector has the keyboard: its search field takes
        # the keys from there on, in order.
        if not wait_until(lambda: screen.focus_within(selector), 20):
            self.check.fail(f"{form}: the plug-in selector did not take the keyboard")
            return False
        xdotool("type", "--delay", 40, "tarnwick")
        wait_until(lambda: screen.still_for(*area, 0.5), 10)
        screen.save_picture(os.path.join(self.check.artefacts, f"{form}-selector.png"), *area)
        # The window's title below says which format was inserted.
        sx, sy, sw, sh = area
        double_click(sx + SELECTOR_ROW_X, sy + SELECTOR_ROW[form])
        wait_until(lambda: screen.still_for(*area, 0.3), 5)
        xdotool("mousemove", sx + sw - INSERT_BUTTON_FROM_CORNER[0], sy + sh - INSERT_BUTTON_FROM_CORNER[1], "click", 1)
        return wait_until(ardour.plugin_entry, 20) is not None

    def space_bar_after_a_click(self, ardour, window, form, clock):
        for action in ("starts", "stops"):
            # The click ends with the keyboard given back to Ardour.
            xdotool("mousemove", *window.point(*PANEL_EMPTY_SPOT), "click", 1)
            wait_until(lambda: screen.focus() not in (None, window.view), 2)
            xdotool("key", "space")
            if action == "starts":
                rolls = screen.changes_within(*clock, 20)
            else:
                rolls = not wait_until(lambda: screen.still_for(*clock, 1.0), 30)
            self.check.that(rolls == (action == "starts"),
                            f"{form}: after a click in the plug-in's window the space bar {action} Ardour's transport",
                            f"{form}: after a click in the plug-in's window the space bar does not {action} Ardour's transport")

    def type_into_ruins_box(self, window, form):
        # The view must take key presses while the button is down on the box
        # (else X passes keys typed ahead of the plug-in to the host's
        # window); then the button goes up and the keys follow at once.
        if screen.takes_key_presses(window.view):
            self.check.fail(f"{form}: the plug-in's view takes key presses before its box is pressed")
        xdotool("mousemove", *window.point(*RUIN_BOX), "mousedown", 1)
        taking = wait_until(lambda: screen.focus() == window.view and screen.takes_key_presses(window.view), 20)
        self.check.that(taking, f"{form}: with the button down on RUIN's box the plug-in's view takes key presses",
                        f"{form}: with the button down on RUIN's box the plug-in's view does not take key presses")
        xdotool("mouseup", 1, "type", "--delay", 80, "0.5")
        xdotool("key", "Return")
        differs = self.view_settles_on(window, TYPED_VALUE, 30, "--set", "RUIN=0.5")
        window.picture(f"{form}-4-typed")
        self.check.that(differs < TYPED_VALUE, f"{form}: \"0.5\" typed into RUIN's box arrives (the window is drawn as at RUIN 0.5)",
                        f"{form}: \"0.5\" typed into RUIN's box did not arrive ({differs:.4f} of the pixels differ from RUIN 0.5)")

    def choose_first_preset(self, window, form):
        wx, wy, _, _ = screen.geometry(window.window)
        items = (wx + LATER_PRESET_ITEMS[0], wy + LATER_PRESET_ITEMS[1], LATER_PRESET_ITEMS[2], LATER_PRESET_ITEMS[3])
        closed = screen.area(*items)
        # Clicked, then the pointer straight onto where the first item comes,
        # so that the button shows no tooltip over the menu.
        xdotool("mousemove", wx + PRESET_MENU_BUTTON[0], wy + PRESET_MENU_BUTTON[1], "click", 1,
                "mousemove", wx + FIRST_PRESET_ITEM[0], wy + FIRST_PRESET_ITEM[1])
        # A busy Ardour opens the menu late, and can draw it empty first: the
        # later items are there once the area holds text and stays.
        drawn = wait_until(lambda: screen.area(*items) != closed and len({row for row in screen.area(*items)}) > 3
                           and screen.still_for(*items, 0.3), 10)
        window.picture(f"{form}-5-menu")
        if not drawn:
            self.check.fail(f"{form}: Ardour's preset menu shows no items")
        # The first item, which the menu highlights once the pointer moves over it.
        xdotool("mousemove", wx + FIRST_PRESET_ITEM[0] - 5, wy + FIRST_PRESET_ITEM[1] + 2, "mousemove",
                wx + FIRST_PRESET_ITEM[0], wy + FIRST_PRESET_ITEM[1], "click", 1)
        preset = wait_until(lambda: self.preset_shown(window), 30, interval=0.3)
        window.picture(f"{form}-5-preset")
        self.check.that(preset, f"{form}: from Ardour's preset menu, the window shows \"{preset}\"",
                        f"{form}: after Ardour's preset menu the window shows no factory preset")
        return preset

    def drag_ruin_up(self, ardour, window, form, clock):
        ardour.toggle_transport()
        if not screen.changes_within(*clock, 20):
            self.check.fail(f"{form}: the transport does not roll for the drag")
        kx, ky = window.point(*RUIN_KNOB)
        knob = (kx - KNOB_RADIUS, ky - KNOB_RADIUS, 2 * KNOB_RADIUS, 2 * KNOB_RADIUS)
        xdotool("mousemove", kx, ky, "mousedown", 1)
        moved = 0
        for step in range(1, DRAG_STEPS + 1):
            # Each step once the last is drawn, and at a musician's pace at
            # most, so that the host records several points.
            before = screen.area(*knob)
            xdotool("mousemove", kx, ky - DRAG_STEP_PIXELS * step)
            moved += wait_until(lambda: screen.area(*knob) != before, 5) is not None
            time.sleep(DRAG_STEP_PAUSE)
        xdotool("mouseup", 1)
        self.check.that(moved == DRAG_STEPS, f"{form}: the knob followed each of the drag's {DRAG_STEPS} steps",
                        f"{form}: the knob followed {moved} of the drag's {DRAG_STEPS} steps")
        window.picture(f"{form}-7-dragged")
        ardour.toggle_transport()
        self.check.that(wait_until(lambda: screen.still_for(*clock, 0.5), 30), f"{form}: the transport stops after the drag",
                        f"{form}: the transport does not stop after the drag")

    def run_format(self, form):
        print(f"== {form}", flush=True)
        session = os.path.join(self.scratch, form)
        self.lua("track", session, "tarnwick", "30")
        if not os.path.exists(os.path.join(session, "tarnwick.ardour")):
            self.check.fail(f"{form}: headless Ardour made no session")
            return

        # 1-3: inserted from the mixer, opened from the strip.
        ardour = Ardour(session, self.check, self.log)
        if not ardour.window:
            self.check.fail(f"{form}: Ardour's window did not open")
            return
        screen.save_picture(os.path.join(self.check.artefacts, f"{form}-1-editor.png"), *ardour.geometry())
        clock = ardour.clock_area()
        ardour.show_mixer()
        window = PluginWindow(ardour, form, self.check)
        if not self.insert_plugin(ardour, form) or not window.open_from_strip():
            ardour.quit()
            return
        differs = self.view_settles_on(window, FIRST_VIEW, 30)
        width, height = screen.geometry(window.view)[2:]
        window.picture(f"{form}-3-window")
        self.check.that(differs < FIRST_VIEW, f"{form}: inserted from the mixer and opened from the strip, its view {width} x {height}, "
                                              f"differing from the plug-in's own drawing in {differs:.4f} of its pixels",
                        f"{form}: the window does not look as the plug-in draws itself ({differs:.4f} of its pixels differ)")

        # 4: keys.
        self.space_bar_after_a_click(ardour, window, form, clock)
        self.type_into_ruins_box(window, form)

        # 5: a factory preset from Ardour's menu, then saved.
        preset = self.choose_first_preset(window, form)
        window.close()
        ardour.quit()
        if not preset:
            return
        wanted = self.preset_values(preset)
        values, _, _ = self.saved(session)
        self.check.that(self.values_are(values, wanted), f"{form}: Ardour saved \"{preset}\"'s values",
                        f"{form}: Ardour's values are not \"{preset}\"'s: {values}")

        # 6: RUIN's lane to Touch keeps its value.
        self.lua("touch", session, "tarnwick", "RUIN")
        values, mode, _ = self.saved(session)
        self.check.that(mode == "Touch" and self.values_are(values, wanted),
                        f"{form}: with RUIN's lane in Touch, Ardour's values are still \"{preset}\"'s",
                        f"{form}: with RUIN's lane in {mode}, Ardour's values are {values}, not \"{preset}\"'s")

        # 7: reopened; RUIN's knob dragged in Touch with the transport rolling.
        ardour = Ardour(session, self.check, self.log)
        if not ardour.window:
            self.check.fail(f"{form}: Ardour's window did not reopen")
            return
        ardour.show_mixer()
        window = PluginWindow(ardour, form, self.check)
        if not window.open_from_strip():
            ardour.quit()
            return
        differs = self.view_settles_on(window, SAME_DRAWING, 30, "--preset", preset)
        window.picture(f"{form}-7-reopened")
        self.check.that(differs < SAME_DRAWING, f"{form}: reopened, the window shows \"{preset}\"",
                        f"{form}: reopened, the window does not show \"{preset}\" ({differs:.4f} of the pixels differ)")
        self.drag_ruin_up(ardour, window, form, clock)
        window.close()
        ardour.quit()
        values, _, points = self.saved(session)
        print(f"{form}: RUIN's automation after the drag: {' '.join(f'{p:.3f}' for p in points) or 'no points'}", flush=True)
        self.check.that(len(points) >= 3 and max(points) - min(points) >= SMALLEST_MOVE,
                        f"{form}: the knob's move is in RUIN's automation", f"{form}: the knob's move is not in RUIN's automation")
        self.check.that(self.values_are(values, wanted, leave_out=("RUIN",)), f"{form}: reopened, Ardour's other values are still \"{preset}\"'s",
                        f"{form}: reopened, Ardour's values are {values}, not \"{preset}\"'s")

    def run(self):
        for form in ("VST3", "LV2"):
            self.run_format(form)
        return 1 if self.check.failures else 0


if __name__ == "__main__":
    sys.exit(Test(sys.argv[1:]).run())
