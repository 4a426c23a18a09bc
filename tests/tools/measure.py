#!/usr/bin/env python3
"""What the test scripts measure in audio files, pictures and screen dumps,
printed on one line.

    measure.py wav-difference A.wav B.wav
        the largest difference between two files of the same channel count,
        sample by sample over the length of the shorter
    measure.py fade-spacing RECORDING.wav
        a recording of a steady tone through the slice repeater: its peak
        level, the median time between the repeater's fades, and each time
    measure.py png-difference A.png B.png
        how many pixels of two pictures of one size differ, by how much at
        most, and the box that holds them
    measure.py window-detail ROOT.xwd X Y WIDTH HEIGHT
        for an area of a screen dump, the share of its 2 x 2 pixel blocks
        whose pixels are not all equal, on the grid of blocks that gives the
        fewest: a picture scaled up by two from half its size has almost none
        on its own grid, one drawn at its full size has edges on every grid
    measure.py lv2-state STATE.ttl
        the parameter values of the plug-in's state in an LV2 host's saved
        state, in their units, by ID in alphabetical order
"""
import statistics
import sys

from media import XDump, read_lv2_state, read_png, read_wav


def wav_difference(a, b):
    _, first = read_wav(a)
    _, second = read_wav(b)
    assert len(first) == len(second), "different channel counts"
    length = min(len(first[0]), len(second[0]))
    return max(abs(x[i] - y[i]) for x, y in zip(first, second) for i in range(length))


def fade_spacing(recording):
    # The tone's level is the peak of each millisecond; a fade starts where
    # it drops below two fifths of its median. Each fade falls to silence
    # over 5 ms and rises over 5 ms, so the quietest millisecond of a fade
    # can still hold a fifth of the tone's level, depending on where the
    # milliseconds fall; no millisecond of a steady tone of 240 Hz or lower
    # (a quarter of its period or less) is below two thirds of its peak.
    rate, channels = read_wav(recording)
    left, window = channels[0], rate // 1000
    levels = [max(abs(s) for s in left[i:i + window]) for i in range(0, len(left) - window, window)]
    quiet = statistics.median(levels) * 2 / 5
    apart = 0.02  # a fade's slopes can cross the line more than once
    fades, inside = [], False
    for index, level in enumerate(levels):
        time = index / 1000.0
        if level < quiet and not inside and (not fades or time - fades[-1] > apart):
            fades.append(time)
        inside = level < quiet
    gaps = [b - a for a, b in zip(fades, fades[1:])]
    return " ".join([f"{max(levels):.3f}", f"{statistics.median(gaps) if gaps else 0.0:.4f}"] + [f"{gap:.3f}" for gap in gaps])


def png_difference(a, b):
    wa, ha, ra = read_png(a)
    wb, hb, rb = read_png(b)
    if (wa, ha) != (wb, hb):
        return f"different sizes: {wa}x{ha} and {wb}x{hb}"
    differing, largest, box = 0, 0, None
    for y in range(ha):
        for x in range(wa):
            delta = max(abs(p - q) for p, q in zip(ra[y][3 * x:3 * x + 3], rb[y][3 * x:3 * x + 3]))
            if delta:
                differing += 1
                largest = max(largest, delta)
                box = (x, y, x, y) if box is None else (min(box[0], x), min(box[1], y), max(box[2], x), max(box[3], y))
    where = f", within x {box[0]}-{box[2]}, y {box[1]}-{box[3]}" if box else ""
    return f"{differing} of {wa * ha} pixels differ, by up to {largest} of 255{where}"


def window_detail(dump, x, y, width, height):
    rows = XDump.read(dump).area(int(x), int(y), int(width), int(height))
    width, height = int(width), int(height)

    def detail(dx, dy):
        detailed = blocks = 0
        for row in range(dy, height - 1, 2):
            top, bottom = rows[row], rows[row + 1]
            for column in range(dx, width - 1, 2):
                block = {top[3 * column:3 * column + 3], top[3 * column + 3:3 * column + 6],
                         bottom[3 * column:3 * column + 3], bottom[3 * column + 3:3 * column + 6]}
                detailed += len(block) > 1
                blocks += 1
        return detailed / blocks

    return f"{min(detail(dx, dy) for dx in (0, 1) for dy in (0, 1)):.4f}"


def lv2_state(path):
    return " ".join(f"{name} {value:g}" for name, value in sorted(read_lv2_state(path).items()))


measures = {"wav-difference": wav_difference, "fade-spacing": fade_spacing,
            "png-difference": png_difference, "window-detail": window_detail, "lv2-state": lv2_state}

if __name__ == "__main__":
    if len(sys.argv) < 2 or sys.argv[1] not in measures:
        sys.exit(__doc__)
    print(measures[sys.argv[1]](*sys.argv[2:]))
