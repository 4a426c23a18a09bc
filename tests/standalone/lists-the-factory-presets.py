#!/usr/bin/env python3
"""The standalone program's factory presets, chosen as a musician chooses
them (on-xvfb.sh gives the X screen): the Options button in the window's
title bar opens its menu, Factory Presets opens the list under the
pointer, and Return on the preset the pointer is on loads it: the window's
title then names it.

A menu of the framework reads the mouse button by looking at it now and
then, and takes a release only once it has seen the button down, at least
a quarter of a second after it opened: a click can pass it unseen. Return
on the highlighted item is taken as it comes.

    lists-the-factory-presets.py PROGRAM PRESET_DATA
"""
import json
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import screen  # noqa: E402
from screen import settled, wait_until, xdotool  # noqa: E402

# The Options button's middle, in the window's title bar, from its top left.
OPTIONS_BUTTON = (38, 13)
# The Factory Presets entry, third in the menu: below two items and a separator.
PRESETS_ENTRY_BELOW_TOP = 67


def menus():
    """The popup menus on the screen, as (window, x, y, width, height)."""
    found = re.findall(r'^\s*(0x[0-9a-f]+) "menu": .* (\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s', screen.run("xwininfo", "-root", "-tree"),
                       re.MULTILINE)
    return [(int(w, 16), int(x), int(y), int(width), int(height)) for w, width, height, x, y in found]


def laid_out_menus(seconds=20):
    """The menus on the screen once there is one or more and their places
    and sizes stay as they are for a moment, or None: the framework makes a
    menu's window at 1 x 1 and sizes it after (a loaded machine can show it
    so)."""
    return settled(lambda: menus() or None, seconds)


def point_at(x, y, width, height, seconds=20):
    """Moves the pointer onto a menu's item; true once the menu shows it
    highlighted."""
    before = screen.area(x, y, width, height)
    xdotool("mousemove", x + width // 2, y + height // 2)
    return wait_until(lambda: screen.area(x, y, width, height) != before, seconds) is not None


def main(program, preset_data):
    names = [preset["name"] for preset in json.load(open(preset_data))]
    failures = 0

    def fail(message):
        nonlocal failures
        print(f"FAIL: {message}", flush=True)
        failures += 1

    home = tempfile.mkdtemp()
    process = subprocess.Popen([program], env=dict(os.environ, HOME=home), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        window = screen.shown_named("TARNWICK", 30)
        if window is None or not screen.drawn_and_still(window, 30):
            fail("the program's window did not open")
            return failures
        x, y, _, _ = screen.geometry(window)

        for preset in (names[0], names[-1]):
            xdotool("mousemove", x + OPTIONS_BUTTON[0], y + OPTIONS_BUTTON[1])
            xdotool("click", 1)
            shown = laid_out_menus()
            top = shown[0] if shown and len(shown) == 1 else None
            if top is None:
                fail("the Options menu did not open")
                return failures
            _, mx, my, mwidth, _ = top
            point_at(mx, my + PRESETS_ENTRY_BELOW_TOP - 10, mwidth, 20)
            listing = wait_until(lambda: [m for m in menus() if m[0] != top[0]], 20) and laid_out_menus()
            listing = [m for m in listing or [] if m[0] != top[0]]
            if not listing:
                fail("Factory Presets opened no list")
                return failures
            _, lx, ly, lwidth, lheight = listing[0]
            row = lheight / len(names)
            if round(row) < 16:
                fail(f"the list's {lheight} pixels do not hold the {len(names)} factory presets")
                return failures
            index = names.index(preset)
            if not point_at(lx, int(ly + index * row), lwidth, int(row)):
                fail(f"{preset} in the list was not highlighted under the pointer")
                return failures
            xdotool("key", "Return")
            title = wait_until(lambda: screen.run("xdotool", "getwindowname", str(window)).strip() == f"TARNWICK - {preset}", 20)
            if title:
                print(f"standalone: {preset} chosen from Options > Factory Presets, and the title names it", flush=True)
            else:
                fail(f"choosing {preset}: the title reads '{screen.run('xdotool', 'getwindowname', str(window)).strip()}'")
            wait_until(lambda: not menus(), 20)
    finally:
        process.terminate()
        process.wait(30)
    return failures


if __name__ == "__main__":
    sys.exit(1 if main(*sys.argv[1:3]) else 0)
