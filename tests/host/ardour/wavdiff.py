#!/usr/bin/env python3
"""The largest difference between two WAV files of the same channel count,
sample by sample over the length of the shorter, as a number on one line."""
import array
import struct
import sys


def channels_of(path):
    data = open(path, 'rb').read()
    assert data[:4] == b'RIFF' and data[8:12] == b'WAVE', f'{path} is not a WAV file'
    pos, fmt, samples = 12, None, None
    while pos + 8 <= len(data):
        kind, size = data[pos:pos + 4], struct.unpack('<I', data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if kind == b'fmt ':
            fmt = struct.unpack('<HHIIHH', body[:16])
        elif kind == b'data':
            samples = body
        pos += 8 + size + (size & 1)
    tag, count, _, _, _, bits = fmt
    if bits == 32 and tag in (3, 0xFFFE):
        values = array.array('f')
        values.frombytes(samples)
    elif bits in (16, 24):
        width, scale = bits // 8, float(1 << (bits - 1))
        values = [int.from_bytes(samples[i:i + width], 'little', signed=True) / scale
                  for i in range(0, len(samples), width)]
    else:
        raise SystemExit(f'{path}: {bits}-bit samples of format {tag} are not read here')
    return [values[c::count] for c in range(count)]


a, b = channels_of(sys.argv[1]), channels_of(sys.argv[2])
assert len(a) == len(b), 'different channel counts'
length = min(len(a[0]), len(b[0]))
print(max(abs(x[i] - y[i]) for x, y in zip(a, b) for i in range(length)))
