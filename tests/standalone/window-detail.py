"""Reads an X window dump (xwd of the root window, a pixel in 4 bytes) and
prints, for the given area, the share of its 2 x 2 pixel blocks whose four
pixels are not all equal, for the grid of blocks that gives the fewest: a
picture scaled up by two from half the size has almost none on its own
grid, one drawn at its full size has edges in many on every grid.

    window-detail.py ROOT.xwd X Y WIDTH HEIGHT
"""
import struct
import sys

x0, y0, width, height = (int(v) for v in sys.argv[2:6])
with open(sys.argv[1], "rb") as f:
    data = f.read()

fields = struct.unpack(">25I", data[:100])
header_size, dump_width, bytes_per_line, colours = fields[0], fields[4], fields[12], fields[19]
assert bytes_per_line == 4 * dump_width, "dumps with a pixel in 4 bytes only"
pixels = header_size + 12 * colours


def pixel(x, y):
    at = pixels + y * bytes_per_line + 4 * x
    return data[at:at + 3]


def detail(dx, dy):
    detailed = blocks = 0
    for y in range(y0 + dy, y0 + height - 1, 2):
        for x in range(x0 + dx, x0 + width - 1, 2):
            block = {pixel(x, y), pixel(x + 1, y), pixel(x, y + 1), pixel(x + 1, y + 1)}
            detailed += len(block) > 1
            blocks += 1
    return detailed / blocks


print(f"{min(detail(dx, dy) for dx in (0, 1) for dy in (0, 1)):.4f}")
