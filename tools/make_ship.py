#!/usr/bin/env python3
# Writes a small ship model: object "base" (a diamond inside a box of half
# size 2 x 1 x 1 times SCALE, each face wound both ways so no cull order
# hides it) and "base_lod_50", with the helpers "nose" (4, 0, 0) and
# "tail" (-4, 0, 0) times SCALE. With MATERIAL its faces are in a group of
# that material and are drawn; without, the model has bodies but no looks.
# make_ship.py OUT [SCALE [MATERIAL]]; tools/make_demo_data.py writes the
# demo's ships with write_ship.
import os
import sys

# Run from the source tree: leave no byte-code beside the tools.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cmwrite import chunk, f, geometry, matrix, model_bytes, s, scene  # noqa: E402


def diamond(name, k, material):
    tips = [(2 * k, 0, 0), (-2 * k, 0, 0)]
    ring = [(0, k, 0), (0, 0, k), (0, -k, 0), (0, 0, -k)]
    verts, normals = [], []
    for tip in tips:
        for i in range(4):
            a, b = ring[i], ring[(i + 1) % 4]
            # Outward: away from the centre through the face's middle.
            n = tuple((tip[j] + a[j] + b[j]) / 3 for j in range(3))
            length = sum(c * c for c in n) ** 0.5
            n = tuple(c / length for c in n)
            for face in ((tip, a, b), (tip, b, a)):
                verts += face
                normals += [n] * 3
    return geometry(name, verts, (-2 * k, -k, -k), (2 * k, k, k), material, normals)


def write_ship(path, k=1.0, material=None):
    body = scene("ship")
    body += diamond("base", k, material) + diamond("base_lod_50", k, material)
    body += chunk(0x8000)
    for name, x in (("nose", 4.0 * k), ("tail", -4.0 * k)):
        body += chunk(0x800, [s(name), s(name + "_2"), f(x), f(0), f(0)] + matrix(x)) + chunk(0x1000)
    body += chunk(0x10000)
    with open(path, "wb") as out:
        out.write(model_bytes(body))


if __name__ == "__main__":
    write_ship(sys.argv[1], float(sys.argv[2]) if len(sys.argv) > 2 else 1.0, sys.argv[3] if len(sys.argv) > 3 else None)
