#!/usr/bin/env python3
# Writes the particle case's files: a location model with two "fog:" spheres
# (one 6 ahead of the eye with radius 4, one 300 ahead with radius 20), the
# cloud texture and two animation frames whose names differ in case on disk.
# make_fog.py LOCATION
import os
import struct
import sys

sys.dont_write_bytecode = True
here = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [here, os.path.join(here, "..", "..", "..", "..", "..", "..", "tools")]
from cmwrite import model_bytes, scene, sphere  # noqa: E402


def bitmap(path, w, h, rgb):
    row = bytes(rgb[::-1]) * w
    row += b"\0" * ((4 - len(row) % 4) % 4)
    pixels = row * h
    header = b"BM" + struct.pack("<IHHI", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(header + info + pixels)


if __name__ == "__main__":
    body = scene("fogloc") + sphere("fog:cloud01", (6, 0, 0), 4) + sphere("fog:cloud02", (300, 0, 0), 20)
    os.makedirs(os.path.dirname(sys.argv[1]), exist_ok=True)
    with open(sys.argv[1], "wb") as out:
        out.write(model_bytes(body))
    bitmap("textures/fx/cloud.bmp", 4, 4, (255, 255, 255))
    bitmap("textures/fx/puff0000.bmp", 4, 4, (255, 255, 255))
    bitmap("textures/FX/PUFF0001.bmp", 4, 4, (255, 255, 255))
