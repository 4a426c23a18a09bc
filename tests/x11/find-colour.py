"""Prints the box "X Y WIDTH HEIGHT" around the pixels of a colour in an area
of an X window dump, or nothing when there are none. With --patch, only the
first patch of the colour: the topmost run of at least 20 pixels of it in a
row, and the rows below that continue it. A pixel counts when none of its
channels is further than TOLERANCE from the colour's (shaded widgets draw
their colour in gradients).

    find-colour.py [--patch] ROOT.xwd RRGGBB TOLERANCE [X Y WIDTH HEIGHT]
"""
import sys

from xwd import Dump

first_patch = "--patch" in sys.argv
arguments = [a for a in sys.argv[1:] if a != "--patch"]
dump = Dump(arguments[0])
colour, tolerance = bytes.fromhex(arguments[1]), int(arguments[2])
x0, y0, width, height = (int(v) for v in arguments[3:7]) if len(arguments) > 3 else (0, 0, dump.width, dump.height)
shortest = 20 if first_patch else 1


def runs(y):
    """The runs of the colour in row y, as (first, last) columns."""
    row, found, start = dump.row(y, x0, width), [], None
    for x in range(width + 1):
        near = x < width and all(abs(a - b) <= tolerance for a, b in zip(row[3 * x:3 * x + 3], colour))
        if near and start is None:
            start = x
        elif not near and start is not None:
            if x - start >= shortest:
                found.append((x0 + start, x0 + x - 1))
            start = None
    return found


patch = None
for y in range(y0, y0 + height):
    row_runs = runs(y)
    if not first_patch:
        if row_runs:
            left, right = row_runs[0][0], row_runs[-1][1]
            patch = [left, y, right, y] if patch is None else [min(patch[0], left), patch[1], max(patch[2], right), y]
        continue
    if patch is None:
        if row_runs:
            left, right = row_runs[0]
            patch = [left, y, right, y]
        continue
    continuing = [r for r in row_runs if r[0] <= patch[2] and r[1] >= patch[0]]
    if not continuing:
        break
    patch = [min(patch[0], *(r[0] for r in continuing)), patch[1], max(patch[2], *(r[1] for r in continuing)), y]
if patch:
    print(patch[0], patch[1], patch[2] - patch[0] + 1, patch[3] - patch[1] + 1)
