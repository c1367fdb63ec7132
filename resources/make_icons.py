#!/usr/bin/env python3
"""Writes the camera page's three 16x16 icons (stop, play, pause) as .ico
files: 32-bit pixels with alpha plus the 1-bit mask older readers want.
Run once; the .ico files are committed."""
import struct

SIZE = 16
GLYPH = (0x20, 0x20, 0x20, 0xFF)  # B, G, R, A: near-black on the button face
CLEAR = (0, 0, 0, 0)


def stop(x, y):
    return 3 <= x <= 12 and 3 <= y <= 12


def play(x, y):
    # A right-pointing triangle: x from 4, half-height shrinking to the tip.
    if not 2 <= y <= 13 or x < 4:
        return False
    half = 5.5 - (x - 4) * 5.5 / 9.0
    return abs(y - 7.5) <= half


def pause(x, y):
    return 3 <= y <= 12 and (4 <= x <= 6 or 9 <= x <= 11)


def icon(inside):
    rows = []
    mask_rows = []
    for y in reversed(range(SIZE)):  # bottom-up
        rows.append(b"".join(bytes(GLYPH if inside(x, y) else CLEAR) for x in range(SIZE)))
        bits = 0
        for x in range(SIZE):
            if not inside(x, y):
                bits |= 1 << (15 - x)
        mask_rows.append(struct.pack(">H", bits) + b"\0\0")  # rows padded to 32 bits
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    image = header + b"".join(rows) + b"".join(mask_rows)
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(image), 6 + 16)
    return directory + image


for name, inside in (("stop", stop), ("play", play), ("pause", pause)):
    with open(f"icon_{name}.ico", "wb") as f:
        f.write(icon(inside))
