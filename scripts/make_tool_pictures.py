#!/usr/bin/env python3
"""Draws the six tool-bar pictures (50 x 50, 24-bit BMP) into assets/bin/.

new, load (open), save, copy, paste, print: plain shapes on a light background, no
library needed. Run it again after changing a drawing; the BMP files are committed.
"""
import os
import struct
import sys

SIZE = 50
BACKGROUND = (240, 243, 247)
OUTLINE = (60, 64, 72)
PAPER = (255, 255, 255)
LINES = (150, 160, 175)


class Picture:
    def __init__(self):
        self.px = [[BACKGROUND] * SIZE for _ in range(SIZE)]

    def dot(self, x, y, c):
        if 0 <= x < SIZE and 0 <= y < SIZE:
            self.px[y][x] = c

    def fill(self, x0, y0, x1, y1, c):
        """Filled rectangle, corners inclusive."""
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.dot(x, y, c)

    def box(self, x0, y0, x1, y1, inside, edge=OUTLINE):
        self.fill(x0, y0, x1, y1, edge)
        self.fill(x0 + 1, y0 + 1, x1 - 1, y1 - 1, inside)

    def line(self, x0, y0, x1, y1, c):
        steps = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(steps + 1):
            self.dot(round(x0 + (x1 - x0) * i / steps), round(y0 + (y1 - y0) * i / steps), c)

    def polygon(self, points, inside, edge=OUTLINE):
        """Filled polygon (even-odd rule at pixel centres), then its outline."""
        for y in range(SIZE):
            cy = y + 0.5
            xs = []
            for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
                if (ay <= cy < by) or (by <= cy < ay):
                    xs.append(ax + (cy - ay) * (bx - ax) / (by - ay))
            xs.sort()
            for a, b in zip(xs[::2], xs[1::2]):
                for x in range(int(a + 0.5), int(b + 0.5)):
                    self.dot(x, y, inside)
        for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
            self.line(ax, ay, bx, by, edge)

    def page(self, x0, y0, x1, y1, fold=8, ruled=True):
        """A sheet of paper with its top-right corner folded."""
        self.polygon([(x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1)], PAPER)
        self.polygon([(x1 - fold, y0), (x1 - fold, y0 + fold), (x1, y0 + fold)], (215, 222, 232))
        if ruled:
            for y in range(y0 + fold + 5, y1 - 3, 5):
                self.line(x0 + 4, y, x1 - 4, y, LINES)

    def save(self, path):
        row_bytes = (SIZE * 3 + 3) // 4 * 4
        pixels = bytearray()
        for y in reversed(range(SIZE)):  # bottom-up rows
            row = bytearray()
            for r, g, b in self.px[y]:
                row += bytes((b, g, r))
            pixels += row + bytes(row_bytes - len(row))
        header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
        info = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
        with open(path, "wb") as f:
            f.write(header + info + pixels)


def new_picture():
    p = Picture()
    p.page(11, 5, 38, 44)
    # A small green plus: a new, empty picture.
    p.fill(30, 32, 44, 36, (40, 150, 60))
    p.fill(35, 27, 39, 41, (40, 150, 60))
    return p


def open_picture():
    p = Picture()
    folder = (236, 190, 70)
    p.polygon([(4, 12), (17, 12), (21, 16), (40, 16), (40, 42), (4, 42)], (214, 160, 40))  # back
    p.page(12, 8, 36, 30, fold=6, ruled=False)
    p.polygon([(4, 42), (11, 22), (47, 22), (40, 42)], folder)  # front flap, tilted open
    return p


def save_picture():
    p = Picture()
    blue = (45, 95, 170)
    p.polygon([(5, 5), (40, 5), (45, 10), (45, 45), (5, 45)], blue)
    p.box(13, 6, 36, 19, (200, 205, 212))  # metal shutter
    p.fill(28, 8, 32, 17, blue)
    p.box(10, 26, 40, 44, PAPER)  # label
    for y in (31, 35, 39):
        p.line(14, y, 36, y, LINES)
    return p


def copy_picture():
    p = Picture()
    p.page(5, 4, 30, 36, fold=7)
    p.page(19, 14, 44, 46, fold=7)
    return p


def paste_picture():
    p = Picture()
    p.box(7, 7, 40, 46, (176, 124, 74))  # the board
    p.page(16, 16, 44, 46, fold=7)
    p.box(16, 3, 31, 11, (190, 196, 205))  # the clip
    p.fill(21, 5, 26, 7, (120, 126, 135))
    return p


def print_picture():
    p = Picture()
    p.page(13, 3, 36, 20, fold=5, ruled=False)  # paper going in
    p.box(4, 18, 45, 38, (190, 196, 205))  # body
    p.fill(5, 19, 44, 21, (160, 166, 176))
    p.fill(37, 24, 41, 26, (60, 170, 80))  # power light
    p.box(11, 32, 38, 47, PAPER)  # printed sheet coming out
    for y in (37, 41):
        p.line(15, y, 34, y, LINES)
    return p


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    out = os.path.join(root, "assets", "bin")
    os.makedirs(out, exist_ok=True)
    pictures = {
        "new.bmp": new_picture,
        "load.bmp": open_picture,
        "save.bmp": save_picture,
        "copy.bmp": copy_picture,
        "paste.bmp": paste_picture,
        "print.bmp": print_picture,
    }
    for name, draw in pictures.items():
        draw().save(os.path.join(out, name))
    return 0


if __name__ == "__main__":
    sys.exit(main())
