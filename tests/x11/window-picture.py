"""Writes an area of an X window dump as a PNG picture.

    window-picture.py ROOT.xwd X Y WIDTH HEIGHT OUTPUT.png
"""
import sys

from xwd import Dump

x, y, width, height = (int(v) for v in sys.argv[2:6])
Dump(sys.argv[1]).save_png(sys.argv[6], x, y, width, height)
