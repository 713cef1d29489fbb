#!/usr/bin/env python3
# Writes a ship model with collision data: object "base" (its bounds a box
# of half-size 10), object "lowpoly" (two triangles, one at each sphere) and
# the sphere records "front" and "back".
# make_collision_model.py OUT
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_model import chunk, f, s, string_table, words  # noqa: E402


def matrix(tx=0.0, ty=0.0, tz=0.0):
    return [f(1), f(0), f(0), f(0), f(1), f(0), f(0), f(0), f(1), f(tx), f(ty), f(tz)]


def geometry(name, verts, lo, hi):
    vectors = [f(0)] * 3 + [f(v) for v in lo] + [f(v) for v in hi] + [f(0)] * 6
    out = chunk(0x4, [s(name), s("")] + vectors + matrix() + [0, 0, 0, 0])
    vdata = b"".join(words(f(x), f(y), f(z), f(0), f(0), f(1), f(0), f(0)) for x, y, z in verts)
    out += chunk(0x10, [len(verts), 32], vdata)
    out += chunk(0x80, [len(verts), 0], words(*range(len(verts))))
    return out + chunk(0x8)


def triangle_at(x, y, z):
    return [(x - 1, y - 1, z), (x + 1, y - 1, z), (x, y + 1, z)]


def sphere(name, c, r):
    return chunk(0x800000, [s(name), s(""), f(c[0]), f(c[1]), f(c[2]), f(r)] + matrix(*c))


body = chunk(0x20, [s("scene")] + [f(0)] * 4 + [0] * 5)
body += geometry("base", [(-10, -10, -10), (10, 10, 10), (0, 0, 0)], (-10, -10, -10), (10, 10, 10))
body += geometry("lowpoly", triangle_at(5, 0, 0) + triangle_at(-5, 0, 0), (-6, -1, 0), (6, 1, 0))
body += sphere("front", (5, 0, 0), 2) + sphere("back", (-5, 0, 0), 2)
with open(sys.argv[1], "wb") as out:
    out.write(body + string_table() + chunk(0x400000))
