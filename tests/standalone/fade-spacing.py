"""Reads a recording of a steady tone through the slice repeater and prints
its peak level, the median time between the repeater's fades (the places
where the tone's level drops below a fifth of its median) and every one of
those times.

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
quiet = statistics.median(levels) / 5

fades, inside = [], False
for index, level in enumerate(levels):
    if level < quiet and not inside:
        fades.append(index / 1000.0)
    inside = level < quiet

gaps = [b - a for a, b in zip(fades, fades[1:])]
print(f"{max(levels):.3f} {statistics.median(gaps) if gaps else 0.0:.4f}", *(f"{gap:.3f}" for gap in gaps))
