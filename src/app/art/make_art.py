#!/usr/bin/env python3
"""Draws the program's two pictures and writes them beside this script:
Ondrelle.ico and splash.bmp (186 x 193, 24 bits). The icon holds the 32 x 32 drawing in
16 colours and the same drawing smoothed in 32 bits at every size Windows asks for, from
16 to 256 (the 256 one stored as PNG, as Windows expects).
The splash is an evening lake under hills; the water below the hills stays dark where
the form writes the program's name in white (picture area 40..171 x 136..161).
Run it again after changing a drawing; both outputs are committed."""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def clamp(v):
    return max(0, min(255, int(round(v))))


def mix(a, b, t):
    return tuple(clamp(a[i] + (b[i] - a[i]) * t) for i in range(3))


# ---- splash: 186 x 193, rows top to bottom, colours (r, g, b)
W, H = 186, 193
HORIZON = 118


def far_ridge(x):
    return 92 + 9 * math.sin(x / 17.0) + 5 * math.sin(x / 7.3 + 1.0)


def near_ridge(x):
    return 108 + 7 * math.sin(x / 23.0 + 2.0) + 3 * math.sin(x / 5.1)


def splash_pixel(x, y, with_sun=True):
    sun = (132, 86)
    if y < HORIZON:
        t = y / HORIZON
        sky = mix((28, 36, 92), (250, 150, 84), t ** 1.6)
        d = math.hypot(x - sun[0], y - sun[1]) if with_sun else 99
        if d < 15:
            sky = mix((255, 236, 150), (255, 200, 110), d / 15)
        elif d < 34:
            sky = mix(sky, (255, 210, 130), 0.45 * (1 - (d - 15) / 19) ** 2)
        if y > near_ridge(x):
            return mix((34, 48, 58), (20, 30, 40), (y - near_ridge(x)) / 20)
        if y > far_ridge(x):
            return mix((96, 72, 118), (70, 56, 100), (y - far_ridge(x)) / 30)
        return sky
    # The lake: the sky mirrored and darkened, with a few ripples of sun light.
    depth = (y - HORIZON) / (H - HORIZON)
    mirrored = splash_pixel(x, max(0, 2 * HORIZON - y - 1), False) if y < 2 * HORIZON else (30, 40, 90)
    water = mix(mirrored, (14, 30, 52), 0.45 + 0.5 * depth)
    if abs(x - sun[0]) < 14 - 12 * depth / 0.3 and (y % 3 == 0) and depth < 0.3:
        water = mix(water, (255, 214, 140), 0.6 * (1 - depth / 0.3))
    # Deeper water under the name, fading out softly.
    shade = math.exp(-(((x - 104) / 80.0) ** 2 + ((y - 149) / 20.0) ** 2) ** 2)
    water = mix(water, (8, 18, 34), 0.5 * shade)
    if y > H - 9 + 3 * math.sin(x / 11.0):
        water = (16, 22, 20)  # the near shore
    return water


def write_bmp24(path, width, height, pixel):
    row_bytes = (width * 3 + 3) & ~3
    data = bytearray()
    for y in range(height - 1, -1, -1):
        row = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        row += b"\0" * (row_bytes - len(row))
        data += row
    header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(data), 0, 0, 14 + 40)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


# ---- icon: 32 x 32 in the 16 standard colours
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
    (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
    (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, NAVY, GREY, SILVER, BLUE, YELLOW, GREEN, DGREEN, CYAN, WHITE, TEAL = 0, 4, 8, 7, 12, 11, 10, 2, 14, 15, 6


def icon_pixel(x, y):
    """Colour index, or None where the icon is transparent."""
    if x < 1 or x > 30 or y < 3 or y > 28:
        return None
    if x in (1, 30) or y in (3, 28):
        return BLACK  # the picture's frame
    if x in (2, 29) or y in (4, 27):
        return SILVER
    if math.hypot(x - 21, y - 10) < 4.2:
        return YELLOW
    hill = 17 + 3 * math.sin(x / 4.0)
    if y > 21:
        return TEAL if (x + y) % 5 else CYAN  # the lake
    if y > hill:
        return GREEN if y < hill + 2 else DGREEN
    return BLUE if y < 9 else (CYAN if y > 15 else BLUE if (x * 7 + y) % 9 else CYAN)


def icon_colour(u, v):
    """The drawing in continuous coordinates (0..32 both ways): (r, g, b) or None."""
    if u < 1 or u >= 31 or v < 3 or v >= 29:
        return None
    edge = min(u - 1, 31 - u, v - 3, 29 - v)
    if edge < 1:
        return PALETTE[BLACK]
    if edge < 2:
        return PALETTE[SILVER]
    if math.hypot(u - 21.5, v - 10.5) < 4.2:
        return (255, 226, 60)
    hill = 17.5 + 3 * math.sin((u - 0.5) / 4.0)
    if v > 22:
        return mix((0, 128, 140), (60, 200, 220), 0.5 + 0.5 * math.sin(u * 0.9 + v * 1.7))
    if v > hill:
        return mix((40, 190, 60), (0, 110, 30), min(1.0, (v - hill) / 3))
    return mix((30, 70, 210), (90, 210, 250), max(0.0, (v - 4) / 14))


def icon_rgba(size):
    """Rows top to bottom of (r, g, b, a), 4 x 4 samples per pixel."""
    n = 4
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            acc = [0, 0, 0]
            covered = 0
            for j in range(n):
                for i in range(n):
                    c = icon_colour((x + (i + 0.5) / n) * 32 / size, (y + (j + 0.5) / n) * 32 / size)
                    if c is not None:
                        covered += 1
                        for k in range(3):
                            acc[k] += c[k]
            if covered:
                row.append(tuple(clamp(acc[k] / covered) for k in range(3)) + (clamp(255 * covered / (n * n)),))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def dib32(size):
    rows = icon_rgba(size)
    xor = bytearray()
    mask = bytearray()
    mask_row = ((size + 31) // 32) * 4
    for row in reversed(rows):
        bits = bytearray(mask_row)
        for x, (r, g, b, a) in enumerate(row):
            xor += bytes((b, g, r, a))
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    return info + xor + mask


def png32(size):
    import zlib
    raw = b"".join(b"\0" + b"".join(bytes(p) for p in row) for row in icon_rgba(size))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


ICON_SIZES = (16, 20, 24, 32, 40, 48, 64, 96, 128, 256)


def ico16_image():
    size = 32
    xor = bytearray()
    mask = bytearray()
    for y in range(size - 1, -1, -1):
        row = bytearray()
        mrow = 0
        for x in range(0, size, 2):
            a, b = icon_pixel(x, y), icon_pixel(x + 1, y)
            row.append(((a or 0) << 4) | (b or 0))
        for x in range(size):
            if icon_pixel(x, y) is None:
                mrow |= 1 << (31 - x)
        xor += row
        mask += struct.pack(">I", mrow)
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in PALETTE)
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, len(xor) + len(mask), 0, 0, 16, 0)
    return info + palette + xor + mask


def write_ico(path):
    # (width, colours, bits, data); a width of 256 is written as 0 in the directory.
    images = [(32, 16, 4, ico16_image())]
    images += [(s, 0, 32, png32(s) if s == 256 else dib32(s)) for s in ICON_SIZES]
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    for size, colours, bits, data in images:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, colours, 0, 1, bits, len(data), offset)
        offset += len(data)
    with open(path, "wb") as f:
        f.write(directory + entries + b"".join(d for _, _, _, d in images))


if __name__ == "__main__":
    write_bmp24(os.path.join(HERE, "splash.bmp"), W, H, splash_pixel)
    write_ico(os.path.join(HERE, "Ondrelle.ico"))
