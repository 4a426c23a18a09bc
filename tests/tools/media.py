"""The file formats the test scripts read and write, one reader each: WAV
audio, PNG pictures, X window dumps (what `xwd -root` writes) and the
plug-in's state as an LV2 host saves it."""
import array
import re
import struct
import zlib


def read_wav(path):
    """A WAV file's sample rate and channels, each a list of samples from -1
    to 1: 32-bit float, or 16- or 24-bit integer samples."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:4] == b"RIFF" and data[8:12] == b"WAVE", f"{path} is no WAV file"
    at, fmt, samples = 12, None, None
    while at + 8 <= len(data):
        kind, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        body = data[at + 8:at + 8 + size]
        if kind == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif kind == b"data":
            samples = body
        at += 8 + size + (size & 1)
    assert fmt is not None and samples is not None, f"{path} has no format or no samples"
    tag, count, rate, _, _, bits = fmt
    if bits == 32 and tag in (3, 0xFFFE):
        values = array.array("f")
        values.frombytes(samples)
    elif bits in (16, 24):
        width, scale = bits // 8, float(1 << (bits - 1))
        values = [int.from_bytes(samples[i:i + width], "little", signed=True) / scale
                  for i in range(0, len(samples) - width + 1, width)]
    else:
        raise ValueError(f"{path}: {bits}-bit samples of format {tag} are not read here")
    return rate, [list(values[c::count]) for c in range(count)]


def read_png(path):
    """An 8-bit RGB or RGBA PNG picture's width, height and rows as RGB bytes."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is no PNG picture"
    at, packed = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour_type, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour_type in (2, 6) and interlace == 0, f"{path}: 8-bit RGB(A) pictures only"
        elif kind == b"IDAT":
            packed += body
        at += 12 + length
    step = 3 if colour_type == 2 else 4
    raw, line = zlib.decompress(packed), step * width
    rows, previous = [], bytearray(line)
    for y in range(height):
        kind, row = raw[y * (line + 1)], bytearray(raw[y * (line + 1) + 1:(y + 1) * (line + 1)])
        for i in range(line):
            left = row[i - step] if i >= step else 0
            up, up_left = previous[i], previous[i - step] if i >= step else 0
            if kind == 1:
                row[i] = (row[i] + left) & 255
            elif kind == 2:
                row[i] = (row[i] + up) & 255
            elif kind == 3:
                row[i] = (row[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - up_left
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - up_left)
                row[i] = (row[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else up_left)) & 255
        previous = row
        rgb = bytearray(3 * width)
        rgb[0::3], rgb[1::3], rgb[2::3] = row[0::step], row[1::step], row[2::step]
        rows.append(bytes(rgb))
    return width, height, rows


def write_png(path, width, height, rows):
    """Writes rows of RGB bytes as an 8-bit RGB PNG picture."""
    packed = b"".join(b"\0" + row for row in rows)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(packed, 6)) + chunk(b"IEND", b""))


class XDump:
    """An X window dump of a 24-bit screen. Xvfb dumps its pixels in 3 bytes
    or 4, whichever the server uses; the header says which."""

    def __init__(self, data):
        fields = struct.unpack(">25I", data[:100])
        header_size, self.width, self.height = fields[0], fields[4], fields[5]
        bits_per_pixel, bytes_per_line, colours = fields[11], fields[12], fields[19]
        assert bits_per_pixel in (24, 32), "dumps of 24-bit screens only"
        assert fields[7] == 0, "dumps in the least significant byte first only"
        self._data, self._step, self._line = data, bits_per_pixel // 8, bytes_per_line
        self._start = header_size + 12 * colours

    @classmethod
    def read(cls, path):
        with open(path, "rb") as f:
            return cls(f.read())

    def row(self, y, x0=0, width=None):
        """The pixels of row y from x0 on, as RGB bytes."""
        width = self.width - x0 if width is None else width
        at = self._start + y * self._line + self._step * x0
        raw = self._data[at:at + self._step * width]
        rgb = bytearray(3 * width)
        rgb[0::3], rgb[1::3], rgb[2::3] = raw[2::self._step], raw[1::self._step], raw[0::self._step]
        return bytes(rgb)

    def area(self, x, y, width, height):
        """The rows of an area, as RGB bytes."""
        return [self.row(row, x, width) for row in range(y, y + height)]

    def save_png(self, path, x, y, width, height):
        write_png(path, width, height, self.area(x, y, width, height))


# The framework's own base64, in which the plug-in writes its state as LV2
# text: "LENGTH." and six bits a character, least significant first.
FRAMEWORK_BASE64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def framework_state_values(text):
    """The parameter values, by ID in their units, of the plug-in's state
    where a text (str or bytes) holds it in the framework's LV2 text form;
    {} where it holds none."""
    text = text.encode() if isinstance(text, str) else text
    found = re.search(rb"(\d+)\.([.A-Za-z0-9+]{8,})", text)
    if not found:
        return {}
    bits = 0
    for index, character in enumerate(found.group(2).decode()):
        bits |= FRAMEWORK_BASE64.index(character) << (6 * index)
    blob = bits.to_bytes((6 * len(found.group(2)) + 7) // 8, "little")[:int(found.group(1))]
    return {name.decode(): float(value) for name, value in re.findall(rb'<PARAM id="(\w+)" value="([^"]*)"', blob)}


def read_lv2_state(path):
    """The parameter values, by ID in their units, of the plug-in's state in
    a state.ttl that an LV2 host saved."""
    found = re.search(r'StateString>\s*("[^"]*")', open(path).read())
    return framework_state_values(found.group(1)) if found else {}
