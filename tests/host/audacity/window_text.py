"""What Audacity's windows say and show, read from the X server: each
window's own pixels (xwd of the window), the words on them (tesseract), and
the whole screen put together from those.

Audacity 3.2.4 is a GTK 3 program. On Xvfb its dialogs and menus are read
whole from their own windows, but a dump of the root window shows them
black (its main window comes out right): so the words are read window by
window, and a picture of the screen is the root's dump with every window on
it laid over in its stacking order."""
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import screen  # noqa: E402
from media import write_png  # noqa: E402

# tesseract reads the dialogs' 9-point text reliably at twice its size, and
# the digits of a single box (6 from 5) at three times.
SCALE = 2


class Line:
    """One line of words, each (text, x, y, width, height) on the screen."""

    def __init__(self, words):
        self.words = words

    @property
    def text(self):
        return " ".join(word[0] for word in self.words)

    def find(self, phrase):
        """The box (x, y, width, height) on the screen of the words of a
        phrase, in a row on this line, or None. A word matches where it
        starts with the phrase's word (tesseract reads "..." as "." or
        "...")."""
        wanted = phrase.split()
        for start in range(len(self.words) - len(wanted) + 1):
            run = self.words[start:start + len(wanted)]
            if all(word[0].lower().startswith(part.lower()) for word, part in zip(run, wanted)):
                left, top = min(w[1] for w in run), min(w[2] for w in run)
                right, bottom = max(w[1] + w[3] for w in run), max(w[2] + w[4] for w in run)
                return left, top, right - left, bottom - top
        return None

    def after(self, phrase):
        """The words after a phrase on this line, or None."""
        box = self.find(phrase)
        if box is None:
            return None
        return " ".join(word[0] for word in self.words if word[1] > box[0] + box[2])


def _read(dump, x, y, width, height, *options, scale=SCALE):
    """tesseract's table of the words in an area of a dump."""
    rows = []
    for row in dump.area(x, y, width, height):
        wide = b"".join(row[i:i + 3] * scale for i in range(0, len(row), 3))
        rows += [wide] * scale
    with tempfile.TemporaryDirectory() as folder:
        picture = os.path.join(folder, "window.png")
        write_png(picture, width * scale, height * scale, rows)
        return subprocess.run(["tesseract", picture, "-", *options, "tsv"], capture_output=True, text=True).stdout


def right_of(window, label, width, seconds=0):
    """The text in the strip of the given width right of a label of the
    window, read as one line (the values in a dialog's boxes and choices,
    which a reading of the whole window passes over), or None."""
    def read():
        dump, where = screen.window_dump(window), None
        for line in lines(window):
            where = where or line.find(label)
        if dump is None or where is None:
            return None
        x0, y0, _, _ = screen.geometry(window)
        left, top = where[0] + where[2] - x0 + 2, max(0, where[1] + where[3] // 2 - y0 - 10)
        width_there = min(width, dump.width - left)
        if width_there < 8:
            return None
        words = [record.split("\t")[11] for record in _read(dump, left, top, width_there, min(20, dump.height - top),
                                                            "--psm", "7", scale=3).splitlines()[1:]
                 if len(record.split("\t")) == 12]
        # A box's edges read as bars or brackets.
        words = [word.strip("|[]") for word in words]
        return " ".join(word for word in words if word.strip()) or None
    return screen.wait_until(read, seconds, interval=0.2) if seconds else read()


def lines(window):
    """The lines of words a window shows, top to bottom ([] where it cannot be
    read)."""
    dump = screen.window_dump(window)
    if dump is None or dump.width < 8 or dump.height < 8:
        return []
    x0, y0, _, _ = screen.geometry(window)
    read = _read(dump, 0, 0, dump.width, dump.height)
    by_line = {}
    for record in read.splitlines()[1:]:
        fields = record.split("\t")
        if len(fields) != 12 or not fields[11].strip():
            continue
        left, top, width, height = (int(value) // SCALE for value in fields[6:10])
        by_line.setdefault(tuple(fields[2:5]), []).append((fields[11], x0 + left, y0 + top, width, height))
    found = [Line(sorted(words, key=lambda w: w[1])) for words in by_line.values()]
    return sorted(found, key=lambda line: line.words[0][2])


def find(window, phrase):
    """Where a window shows a phrase: the centre (x, y) on the screen of its
    first showing, or None."""
    for line in lines(window):
        box = line.find(phrase)
        if box:
            return box[0] + box[2] // 2, box[1] + box[3] // 2
    return None


def text(window):
    return "\n".join(line.text for line in lines(window))


def shows(window, phrase, seconds):
    """Where the window shows the phrase once it does, within the time."""
    return screen.wait_until(lambda: find(window, phrase), seconds, interval=0.2)


def top_level_windows():
    """The windows straight under the root, topmost first, each (id, name or
    None, viewable, override-redirect)."""
    listed = screen.run("xwininfo", "-root", "-children")
    found = []
    for match in re.finditer(r'^\s+(0x[0-9a-f]+) (?:"([^"]*)"|\(has no name\))', listed, re.MULTILINE):
        window = int(match[1], 16)
        info = screen.run("xwininfo", "-all", "-id", str(window))
        found.append((window, match[2], "IsViewable" in info, re.search(r"Override redirection\?: Yes", info) is not None))
    return found


def popups():
    """Audacity's menus and lists on the screen now (windows the window
    manager does not frame), topmost first."""
    return [window for window, name, viewable, unframed in top_level_windows()
            if viewable and unframed and name == "audacity" and screen.geometry(window)[2] > 20]


def new_popup(before, showing, seconds):
    """A menu or list that was not on the screen before and shows a phrase,
    within the time, or None."""
    def found():
        for window in popups():
            if window not in before and find(window, showing):
                return window
        return None
    return screen.wait_until(found, seconds, interval=0.2)


def save_screen(path):
    """A picture of the whole screen: the root's dump with each window that
    is on the screen laid over it from the bottom up."""
    root = screen.dump()
    rows = [bytearray(row) for row in root.area(0, 0, root.width, root.height)]
    tree = screen.run("xwininfo", "-root", "-tree")
    named = [int(m[1], 16) for m in re.finditer(r'^\s+(0x[0-9a-f]+) "[^"]*": \(', tree, re.MULTILINE)]
    for window in reversed(named):
        if not screen.shown(window):
            continue
        x, y, width, height = screen.geometry(window)
        dump = screen.window_dump(window)
        # The window manager's own 1 x 1 windows dump as the whole screen.
        if dump is None or (dump.width, dump.height) != (width, height) or width * height < 4:
            continue
        for row_index in range(max(0, -y), min(dump.height, root.height - y)):
            left, right = max(0, x), min(root.width, x + dump.width)
            if right > left:
                rows[y + row_index][3 * left:3 * right] = dump.row(row_index, left - x, right - left)
    write_png(path, root.width, root.height, [bytes(row) for row in rows])
