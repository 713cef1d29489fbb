#!/usr/bin/env python3
# make_dot.py FILE: a 16 x 16 opaque white 24-bit bitmap (a HUD marker's
# picture, tinted by its node's colour).
import struct
import sys

w = h = 16
row = (w * 3 + 3) // 4 * 4
pixels = (b"\xff" * (w * 3) + b"\0" * (row - w * 3)) * h
header = b"BM" + struct.pack("<IHHI", 54 + len(pixels), 0, 0, 54)
info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
with open(sys.argv[1], "wb") as f:
    f.write(header + info + pixels)
