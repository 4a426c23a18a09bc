"""Reads a recording of a steady tone through the slice repeater and prints
its peak level, the median time between the repeater's fades and every one
of those times. The tone's level is the peak of each millisecond; a fade
starts where it drops below two fifths of its median. Each fade falls to
silence over 5 ms and rises over 5 ms, so the quietest millisecond of a fade
can still hold a fifth of the tone's level, depending on where the
milliseconds fall; no millisecond of a steady tone of 240 Hz or lower (a
quarter of its period or less) is below two thirds of its peak.

    fade-spacing.py RECORDING.wav
"""
import array
import statistics
import sys
import wave

with wave.open(sys.argv[1]) as recording:
    assert recording.getsampwidth() == 2, "16-bit recordings only"
    rate, channels = recording.getframerate(), recording.getnchannels()
    samples = array.array("h", recording.readframes(recording.getnframes()))

left = [s / 32768.0 for s in samples[::channels]]
window = rate // 1000  # 1 ms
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
print(f"{max(levels):.3f} {statistics.median(gaps) if gaps else 0.0:.4f}", *(f"{gap:.3f}" for gap in gaps))
