#!/usr/bin/env python3
"""Writes the built-in chat background: a 658 x 439 8-bit RGBA PNG of soft diagonal waves.

Usage: scripts/make-chat-preset.py desktop/mirvok-window/chat_background/resources/preset.png
The picture is made from arithmetic alone, so running it again gives the same bytes.
"""
import math
import struct
import sys
import zlib

WIDTH, HEIGHT = 658, 439


def pixel(x, y):
    u, v = x / WIDTH, y / HEIGHT
    wave = math.sin((u * 3.1 + v * 2.3) * math.pi) * 0.5 + 0.5
    ripple = math.sin((u * 17.0 - v * 11.0) * math.pi) * 0.5 + 0.5
    shade = 0.55 * wave + 0.15 * ripple
    # A slate blue that deepens towards the lower right.
    r = 52 + 40 * shade + 30 * (1 - v)
    g = 70 + 48 * shade + 28 * (1 - u)
    b = 96 + 60 * shade + 20 * v
    grain = ((x * 73856093) ^ (y * 19349663)) % 3 - 1
    return tuple(max(0, min(255, int(c + grain))) for c in (r, g, b)) + (255,)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main(target):
    rows = bytearray()
    for y in range(HEIGHT):
        rows.append(0)  # no filter
        for x in range(WIDTH):
            rows.extend(pixel(x, y))
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    png += chunk(b"IEND", b"")
    with open(target, "wb") as out:
        out.write(png)


if __name__ == "__main__":
    main(sys.argv[1])
