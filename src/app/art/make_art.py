#!/usr/bin/env python3
"""Draws the program's two pictures and writes them beside this script:
Ondrelle.ico (one 32 x 32 image, 16 colours) and splash.bmp (186 x 193, 24 bits).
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


def write_ico16(path):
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
    image = info + palette + xor + mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(image), 6 + 16)
    with open(path, "wb") as f:
        f.write(directory + entry + image)


if __name__ == "__main__":
    write_bmp24(os.path.join(HERE, "splash.bmp"), W, H, splash_pixel)
    write_ico16(os.path.join(HERE, "Ondrelle.ico"))
