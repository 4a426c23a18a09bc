"""The X screen as the window tests see and drive it (on Xvfb): windows found
by name and measured with xwininfo, mouse and keys through xdotool, the
screen read from xwd's dumps, and waits on what the screen shows."""
import re
import subprocess
import time

from media import XDump, read_png


def run(*command, check=False):
    """A command's output, or "" where it fails and need not succeed."""
    done = subprocess.run(command, capture_output=True, text=True, check=check)
    return done.stdout if done.returncode == 0 else ""


def xdotool(*arguments):
    run("xdotool", *(str(a) for a in arguments))


def wait_until(condition, seconds, interval=0.1):
    """The first true answer of the condition within the time, or None."""
    end = time.monotonic() + seconds
    while True:
        answer = condition()
        if answer or time.monotonic() > end:
            return answer or None
        time.sleep(interval)


def window_named(pattern):
    ids = run("xdotool", "search", "--name", pattern).split()
    return int(ids[0]) if ids else None


def shown(window):
    """Whether a window is on the screen (a host may keep a closed window,
    unmapped, for its next opening)."""
    return "IsViewable" in run("xwininfo", "-id", str(window))


def geometry(window):
    """A window's absolute x, y, width and height."""
    info = run("xwininfo", "-id", str(window))
    values = {key: int(value) for key, value in re.findall(r"(Absolute upper-left X|Absolute upper-left Y|Width|Height):\s+(-?\d+)", info)}
    return (values.get("Absolute upper-left X", 0), values.get("Absolute upper-left Y", 0),
            values.get("Width", 0), values.get("Height", 0))


def child_of_size(window, width, height):
    """The innermost window of that size within a window, or None."""
    found = re.findall(rf"^\s*(0x[0-9a-f]+) .* {width}x{height}\+", run("xwininfo", "-tree", "-id", str(window)), re.MULTILINE)
    return int(found[-1], 16) if found else None


def takes_key_presses(window):
    """Whether a window selects key presses: where it does not, X passes them
    on to the window around it."""
    events = run("xwininfo", "-events", "-id", str(window))
    selected = events.split("Someone wants", 1)[-1].split("Do not propagate", 1)[0]
    return re.search(r"\bKeyPress\b", selected) is not None


def focus():
    answer = run("xdotool", "getwindowfocus", "-f").strip()
    return int(answer) if answer.isdigit() else None


def focus_within(window):
    """Whether the keyboard focus is on the window or one inside it."""
    focused = focus()
    return focused is not None and (focused == window or re.search(
        rf"^\s*{hex(focused)} ", run("xwininfo", "-tree", "-id", str(window)), re.MULTILINE) is not None)


class Stop(Exception):
    """A failure after which a window test's later steps cannot run."""


def shown_windows():
    """The named windows on the screen, at any depth, and their titles (Qt's
    and GTK's are in _NET_WM_NAME, which xwininfo shows)."""
    listed = re.findall(r'^\s*(0x[0-9a-f]+) "(.*)": \(', run("xwininfo", "-root", "-tree"), re.MULTILINE)
    return [(int(window, 16), title) for window, title in listed if shown(int(window, 16))]


def window_titled(title):
    """The first window on the screen of that title (a string or a pattern)."""
    matches = title.search if isinstance(title, re.Pattern) else title.__eq__
    return next((window for window, shown_title in shown_windows() if matches(shown_title)), None)


def window_dump(window):
    """A window's own picture, or None while it cannot be dumped (it is going
    away, or is not mapped). Some toolkits' dialogs show black in a dump of
    the root window on Xvfb, and right in their own; a window's dump shows
    only what no other window covers."""
    done = subprocess.run(["xwd", "-id", str(window), "-silent"], capture_output=True)
    if done.returncode != 0:
        return None
    try:
        return XDump(done.stdout)
    except (AssertionError, ValueError, IndexError):
        return None


def picture(window):
    """A window's own picture, which must be there."""
    for _ in range(5):
        dumped = window_dump(window)
        if dumped:
            return dumped
    raise Stop(f"xwd cannot dump window {hex(window)}")


def area_of(window, x, y, width, height):
    return picture(window).area(x, y, width, height)


def save_window(path, window):
    try:
        dumped = picture(window)
    except Stop:
        return  # gone meanwhile
    dumped.save_png(path, 0, 0, dumped.width, dumped.height)


def save_failure_pictures(path, number, screen_size, title_end):
    """At a test's failure: the screen, and each of the host's windows (their
    titles end so) from a picture of its own."""
    save_picture(path(f"failure-{number}-screen.png"), 0, 0, *screen_size)
    hosts = [(window, title) for window, title in shown_windows() if title.endswith(title_end)]
    for index, (window, title) in enumerate(hosts, 1):
        print(f"  window {hex(window)} \"{title}\" at {geometry(window)}", flush=True)
        save_window(path(f"failure-{number}-window-{index}.png"), window)


def click_in(window, x, y, button=1):
    wx, wy, _, _ = geometry(window)
    xdotool("mousemove", wx + x, wy + y, "click", button)


def move_window(window, x, y):
    xdotool("windowmove", "--sync", window, x, y)
    if not wait_until(lambda: geometry(window)[:2] == (x, y), 20):
        raise Stop(f"window {hex(window)} did not move to {x}, {y}")


def overlap(a, b):
    """Whether two areas (x, y, width, height) overlap."""
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]


def settled(read, seconds, still=0.5):
    """What read() answers, not None, once it has answered the same for a
    moment, within the time; else None."""
    last = {"value": None, "since": time.monotonic()}

    def same():
        value = read()
        if value != last["value"]:
            last["value"], last["since"] = value, time.monotonic()
        return value if value is not None and time.monotonic() - last["since"] >= still else None
    return wait_until(same, seconds)


def double_click(x, y):
    xdotool("mousemove", x, y, "click", "--repeat", 2, "--delay", 120, 1)


def dump():
    """The whole screen now. A dump taken while a window goes away can fail;
    the next one is taken then."""
    for _ in range(5):
        done = subprocess.run(["xwd", "-root", "-silent"], capture_output=True)
        if done.returncode == 0:
            return XDump(done.stdout)
        time.sleep(0.1)
    raise RuntimeError(f"xwd cannot dump the screen: {done.stderr.decode(errors='replace').strip()}")


def area(x, y, width, height):
    """The rows of an area of the screen now, as RGB bytes."""
    return dump().area(x, y, width, height)


def save_picture(path, x, y, width, height):
    dump().save_png(path, x, y, width, height)


def find_colour(colour, tolerance, x0, y0, width, height, first_patch=False):
    """The box (x, y, width, height) around the pixels of a colour in an area
    of the screen, or None. With first_patch, only the topmost run of at least
    20 pixels of it and the rows below that continue it. A pixel counts when
    no channel is further than the tolerance from the colour's (shaded widgets
    draw their colour in gradients)."""
    picture, colour = dump(), bytes.fromhex(colour)
    x0, y0 = max(0, x0), max(0, y0)
    width, height = min(width, picture.width - x0), min(height, picture.height - y0)
    channel = [b"[" + re.escape(bytes([max(0, c - tolerance)])) + b"-" + re.escape(bytes([min(255, c + tolerance)])) + b"]"
               for c in colour]
    pixels = re.compile(b"(?:" + b"".join(channel) + (b"){20,}" if first_patch else b")+"), re.DOTALL)

    def runs(y):
        # Whole pixels only: a match must start on a pixel's first byte.
        return [(x0 + m.start() // 3, x0 + m.end() // 3 - 1) for m in pixels.finditer(picture.row(y, x0, width)) if m.start() % 3 == 0]

    box = None
    for y in range(y0, y0 + height):
        row_runs = runs(y)
        if not first_patch:
            if row_runs:
                left, right = row_runs[0][0], row_runs[-1][1]
                box = [left, y, right, y] if box is None else [min(box[0], left), box[1], max(box[2], right), y]
            continue
        if box is None:
            if row_runs:
                box = [row_runs[0][0], y, row_runs[0][1], y]
            continue
        continuing = [r for r in row_runs if r[0] <= box[2] and r[1] >= box[0]]
        if not continuing:
            break
        box = [min(box[0], *(r[0] for r in continuing)), box[1], max(box[2], *(r[1] for r in continuing)), y]
    return (box[0], box[1], box[2] - box[0] + 1, box[3] - box[1] + 1) if box else None


def differing_share(seen, wanted):
    """The share of the pixels of two pictures of one size (lists of RGB
    rows) that differ by more than 8 in any channel: drawings of the same
    thing at another moment differ in their smoothed edges by less."""
    differing = total = 0
    for seen_row, wanted_row in zip(seen, wanted):
        total += len(seen_row) // 3
        if seen_row != wanted_row:
            differing += sum(1 for i in range(0, len(seen_row), 3)
                             if any(abs(a - b) > 8 for a, b in zip(seen_row[i:i + 3], wanted_row[i:i + 3])))
    return differing / total if total else 1.0


def share_differing(x, y, width, height, picture):
    """The share of the pixels of an area of the screen that differ from a PNG
    picture of its size (1 for another size)."""
    picture_width, picture_height, expected = read_png(picture)
    if (picture_width, picture_height) != (width, height):
        return 1.0
    return differing_share(area(x, y, width, height), expected)


def changes_within(x, y, width, height, seconds):
    """Whether an area of the screen changes within the time."""
    before = area(x, y, width, height)
    return wait_until(lambda: area(x, y, width, height) != before, seconds) is not None


def still_for(x, y, width, height, seconds):
    """Whether an area of the screen stays as it is for the time."""
    return not changes_within(x, y, width, height, seconds)


def drawn_and_still(window, seconds, still=0.4, width=None):
    """Whether, within the time, a window shows a drawing (its rows not all
    alike, as an undrawn window's are) that then stays as it is for a
    moment; at that width, where one is given."""
    def settled():
        x, y, w, h = geometry(window)
        return w > 0 and (width is None or w == width) and len(set(area(x, y, w, h))) > 1 and still_for(x, y, w, h, still)
    return wait_until(settled, seconds) is not None


def shown_named(name, seconds):
    """The first window of that name once it is on the screen, within the
    time, or None."""
    def found():
        listed = re.search(rf'^\s*(0x[0-9a-f]+) "{re.escape(name)}": \(', run("xwininfo", "-root", "-tree"), re.MULTILINE)
        return int(listed[1], 16) if listed and shown(int(listed[1], 16)) else None
    return wait_until(found, seconds)


if __name__ == "__main__":
    # For the shell tests, each ending with status 0 once the screen shows it:
    #   screen.py shown NAME SECONDS      prints the window's id
    #   screen.py drawn WINDOW_ID SECONDS [WIDTH]
    #                                     the window drawn and still (at that width)
    import sys
    assert len(sys.argv) in (4, 5) and sys.argv[1] in ("shown", "drawn"), \
        "usage: screen.py shown NAME SECONDS | drawn WINDOW_ID SECONDS [WIDTH]"
    if sys.argv[1] == "shown":
        window = shown_named(sys.argv[2], float(sys.argv[3]))
        if window is not None:
            print(hex(window))
        sys.exit(0 if window is not None else 1)
    width = int(sys.argv[4]) if len(sys.argv) == 5 else None
    sys.exit(0 if drawn_and_still(int(sys.argv[2], 0), float(sys.argv[3]), width=width) else 1)
