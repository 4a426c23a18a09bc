"""Prints the share of pixels in an area of an X window dump that differ from
a PNG picture of the area's size by more than 8 in any channel.

    compare-picture.py ROOT.xwd X Y WIDTH HEIGHT PICTURE.png
"""
import sys

from xwd import Dump, read_png

x0, y0, width, height = (int(v) for v in sys.argv[2:6])
picture_width, picture_height, expected = read_png(sys.argv[6])
if (picture_width, picture_height) != (width, height):
    print(1.0)
    sys.exit(0)
dump = Dump(sys.argv[1])
differing = 0
for y in range(height):
    shown, wanted = dump.row(y0 + y, x0, width), expected[y]
    if shown == wanted:
        continue
    differing += sum(1 for x in range(width)
                     if any(abs(a - b) > 8 for a, b in zip(shown[3 * x:3 * x + 3], wanted[3 * x:3 * x + 3])))
print(f"{differing / (width * height):.4f}")
