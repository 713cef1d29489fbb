#!/usr/bin/env python3
# Writes the lamp runs' models and texture:
#   models/flarer.cm  a ship that draws nothing: "base" and "base_lod_50",
#                     helpers "nose" and "tail", the ring's mount object
#                     "ring_mount", and two lights: "sin1" (red) and
#                     "blink1" (blue), both by its origin;
#   models/ring.cm    the ring: "base" (drawn in MATERIAL when given) and a
#                     helper "rim";
#   textures/fx/white.bmp  a white 4 x 4 bitmap for the flares.
# make_lamps_model.py ROOT [MATERIAL]
import os
import struct
import sys

sys.dont_write_bytecode = True
here = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [here, os.path.join(here, "..", "..", "..", "..", "tools")]
from cmwrite import chunk, f, geometry, matrix, model_bytes, s, scene  # noqa: E402


def triangle(name, material=None, at=(0.0, 0.0, 0.0)):
    return geometry(name, [(0, 0, 0), (1, 0, 0), (0, 1, 0)], (-1, -1, -1), (1, 1, 1), material, at=at)


def helpers(named):
    out = chunk(0x8000)
    for name, (x, y, z) in named:
        out += chunk(0x800, [s(name), s(name + "_2"), f(x), f(y), f(z)] + matrix(x, y, z)) + chunk(0x1000)
    return out + chunk(0x10000)


def lights(named):
    out = chunk(0x40000)
    for name, (x, y, z), (r, g, b) in named:
        out += chunk(0x100000, [s(name), s(name + "_2"), f(x), f(y), f(z), 0, f(r), f(g), f(b), f(1)])
        out += chunk(0x200000)
    return out + chunk(0x80000)


def bitmap(w, h):
    row = (w * 3 + 3) // 4 * 4
    size = 54 + row * h
    head = b"BM" + struct.pack("<IHHI", size, 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, row * h, 0, 0, 0, 0)
    return head + info + (b"\xff" * (w * 3) + b"\0" * (row - w * 3)) * h


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(data)


if __name__ == "__main__":
    root = sys.argv[1]
    material = sys.argv[2] if len(sys.argv) > 2 else None
    ship = scene("flarer") + triangle("base") + triangle("base_lod_50") + triangle("ring_mount")
    ship += helpers((("nose", (4.0, 0, 0)), ("tail", (-4.0, 0, 0))))
    ship += lights((("sin1", (0, 0, 0.2), (1, 0, 0)), ("blink1", (0, 0, -0.2), (0, 0, 1))))
    write(os.path.join(root, "models", "flarer.cm"), model_bytes(ship))
    ring = scene("ring") + triangle("base", material) + helpers((("rim", (0, 2.0, 0)),))
    write(os.path.join(root, "models", "ring.cm"), model_bytes(ring))
    write(os.path.join(root, "textures", "fx", "white.bmp"), bitmap(4, 4))
