"""Prints, for an area of an X window dump, the share of its 2 x 2 pixel
blocks whose four pixels are not all equal, for the grid of blocks that gives
the fewest: a picture scaled up by two from half the size has almost none on
its own grid, one drawn at its full size has edges in many on every grid.

    window-detail.py ROOT.xwd X Y WIDTH HEIGHT
"""
import sys

from xwd import Dump

x0, y0, width, height = (int(v) for v in sys.argv[2:6])
dump = Dump(sys.argv[1])
rows = [dump.row(y, x0, width) for y in range(y0, y0 + height)]


def detail(dx, dy):
    detailed = blocks = 0
    for y in range(dy, height - 1, 2):
        top, bottom = rows[y], rows[y + 1]
        for x in range(dx, width - 1, 2):
            block = {top[3 * x:3 * x + 3], top[3 * x + 3:3 * x + 6],
                     bottom[3 * x:3 * x + 3], bottom[3 * x + 3:3 * x + 6]}
            detailed += len(block) > 1
            blocks += 1
    return detailed / blocks


print(f"{min(detail(dx, dy) for dx in (0, 1) for dy in (0, 1)):.4f}")
