#!/usr/bin/env python3
"""Writes the demo's generated data files under the given folder (default:
data/demo): data/textures/general/noise.dds, 64 x 64 A8R8G8B8 grey noise from
a fixed seed, so every run and every checkout gets the same bytes."""
import os
import random
import struct
import sys


def dds_argb(width, height, texels):
    header = struct.pack(
        "<4s7I44x8I5I",
        b"DDS ", 124, 0x1 | 0x2 | 0x4 | 0x8 | 0x1000, height, width, width * 4, 0, 0,
        32, 0x41, 0, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000,
        0x1000, 0, 0, 0, 0)
    assert len(header) == 128
    return header + b"".join(struct.pack("<I", t) for t in texels)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "data", "demo")
    rng = random.Random(42)
    size = 64
    texels = []
    for _ in range(size * size):
        v = rng.randrange(256)
        texels.append(0xFF000000 | v << 16 | v << 8 | v)
    folder = os.path.join(root, "data", "textures", "general")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "noise.dds"), "wb") as f:
        f.write(dds_argb(size, size, texels))


if __name__ == "__main__":
    main()
