#!/usr/bin/env python3
"""Draws the program icon and writes it as a Windows .ico file with a 32x32 and a 16x16
image of 16 colours each: a sheet of text in which one red word gives way to a blue one.

Usage: make_icon.py OUTPUT.ico
"""
import os
import struct
import sys

# The standard 16-colour palette, as (red, green, blue).
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
BLACK, SILVER, GRAY, RED, YELLOW, BLUE, WHITE = 0, 7, 8, 9, 11, 12, 15
CLEAR = None


def draw(size):
    """Returns size rows of size palette indexes (CLEAR where the icon is transparent)."""
    img = [[CLEAR] * size for _ in range(size)]

    def rect(x0, y0, x1, y1, colour):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                img[y][x] = colour

    big = size == 32
    left, top, right, bottom = (4, 1, 27, 30) if big else (2, 0, 13, 15)
    fold = 6 if big else 4
    rect(left, top, right, bottom, BLACK)
    rect(left + 1, top + 1, right - 1, bottom - 1, WHITE)
    # The folded top right corner: cut off above the diagonal, the flap below it.
    for y in range(top, top + fold + 1):
        for x in range(right - fold, right + 1):
            d = (x - (right - fold)) - (y - top)
            if d > 0:
                img[y][x] = CLEAR
            elif d == 0 or x == right - fold or y == top + fold:
                img[y][x] = BLACK
            else:
                img[y][x] = SILVER

    if big:
        lines = [(10, 8, 22), (13, 8, 23), (16, None, None), (19, 8, 21), (22, 8, 23), (25, 8, 18)]
        for y, x0, x1 in lines:
            if x0 is not None:
                rect(x0, y, x1, y, GRAY)
        rect(8, 16, 12, 16, RED)
        rect(14, 14, 23, 18, YELLOW)
        rect(15, 16, 22, 16, BLUE)
    else:
        rect(4, 5, 10, 5, GRAY)
        rect(4, 11, 11, 11, GRAY)
        rect(4, 8, 5, 8, RED)
        rect(7, 7, 11, 9, YELLOW)
        rect(8, 8, 10, 8, BLUE)
    return img


def packed_rows(img, bits):
    """The image bottom-up, bits per pixel, each row padded to 4 bytes: (colour rows, mask rows)."""
    colour, mask = b"", b""
    for row in reversed(img):
        nibbles = [0 if p is CLEAR else p for p in row]
        line = bytes((nibbles[i] << 4) | nibbles[i + 1] for i in range(0, len(row), 2))
        colour += line + b"\0" * (-len(line) % 4)
        bitsrow = 0
        for p in row:
            bitsrow = (bitsrow << 1) | (1 if p is CLEAR else 0)
        m = bitsrow.to_bytes(len(row) // 8, "big")
        mask += m + b"\0" * (-len(m) % 4)
    return colour, mask


def image(size):
    colour, mask = packed_rows(draw(size), 4)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0,
                         len(colour) + len(mask), 0, 0, 16, 0)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    return header + palette + colour + mask


def main():
    images = [(32, image(32)), (16, image(16))]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
    out += b"".join(data for _, data in images)
    os.makedirs(os.path.dirname(os.path.abspath(sys.argv[1])), exist_ok=True)
    with open(sys.argv[1], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
