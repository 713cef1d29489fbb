#!/usr/bin/env python3
# Writes the debug spheres' model: object "base", a unit sphere of 16 x 8
# quads in the material "testsphere", faces wound both ways.
# make_sphere.py OUT
import math
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cmwrite import geometry, model_bytes, scene  # noqa: E402


def point(i, j, across=16, up=8):
    a, b = 2 * math.pi * i / across, math.pi * j / up - math.pi / 2
    return (math.cos(b) * math.cos(a), math.cos(b) * math.sin(a), math.sin(b))


verts = []
for i in range(16):
    for j in range(8):
        p, q, r, t = point(i, j), point(i + 1, j), point(i + 1, j + 1), point(i, j + 1)
        for face in ((p, q, r), (p, r, t)):
            verts += face + face[::-1]
body = scene("testsphere") + geometry("base", verts, (-1, -1, -1), (1, 1, 1), "testsphere", verts)
with open(sys.argv[1], "wb") as out:
    out.write(model_bytes(body))
