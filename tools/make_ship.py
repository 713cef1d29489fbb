#!/usr/bin/env python3
# Writes a small ship model: object "base" (one triangle, a box of half size
# 2 x 1 x 1 times SCALE) and "base_lod_50", with the helpers "nose" (4, 0, 0)
# and "tail" (-4, 0, 0) times SCALE.
# make_ship.py OUT [SCALE]; tools/make_demo_data.py writes the demo's ships
# with write_ship.
import os
import sys

# Run from the source tree: leave no byte-code beside the tools.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cmwrite import chunk, f, geometry, matrix, model_bytes, s, scene  # noqa: E402


def triangle(name, k):
    verts = [(-2 * k, -k, -k), (2 * k, -k, k), (0, k, 0)]
    return geometry(name, verts, (-2 * k, -k, -k), (2 * k, k, k))


def write_ship(path, k=1.0):
    body = scene("ship")
    body += triangle("base", k) + triangle("base_lod_50", k)
    body += chunk(0x8000)
    for name, x in (("nose", 4.0 * k), ("tail", -4.0 * k)):
        body += chunk(0x800, [s(name), s(name + "_2"), f(x), f(0), f(0)] + matrix(x)) + chunk(0x1000)
    body += chunk(0x10000)
    with open(path, "wb") as out:
        out.write(model_bytes(body))


if __name__ == "__main__":
    write_ship(sys.argv[1], float(sys.argv[2]) if len(sys.argv) > 2 else 1.0)
