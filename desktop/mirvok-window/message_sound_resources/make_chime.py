#!/usr/bin/env python3
"""Writes chime.wav, the built-in message sound, once: 16-bit PCM stereo at 22,050 Hz, 20,000
frames (80,044 bytes with its headers), silent for the first 0.2 s, then two short notes that
fade out. Its size is what tells the program that a written copy is intact, so it must stay
exactly 80,044 bytes."""
import math
import pathlib
import struct

RATE = 22050
FRAMES = 20000
SILENT = int(0.2 * RATE)
NOTES = [(880.0, SILENT, 0.28), (1318.5, SILENT + int(0.22 * RATE), 0.45)]


def sample(frame: int) -> int:
    value = 0.0
    for pitch, start, length in NOTES:
        t = (frame - start) / RATE
        if 0 <= t < length:
            envelope = min(1.0, t / 0.005) * math.exp(-6.0 * t / length)
            value += 0.35 * envelope * math.sin(2 * math.pi * pitch * t)
    return max(-32767, min(32767, round(value * 32767)))


def main() -> None:
    data = bytearray()
    for frame in range(FRAMES):
        s = sample(frame)
        data += struct.pack("<hh", s, s)
    fmt = struct.pack("<HHIIHH", 1, 2, RATE, RATE * 4, 4, 16)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    wav = b"RIFF" + struct.pack("<I", len(body)) + body
    assert len(wav) == 80044
    (pathlib.Path(__file__).parent / "chime.wav").write_bytes(wav)


if __name__ == "__main__":
    main()
