#!/usr/bin/env python3
# Writes the ray run's models:
#   models/rayship.cm  a ship whose "base" draws nothing, with the ray slot
#                      object "mesh:beam01" at its origin;
#   models/beam.cm     the ray model: object "beam", a diamond drawn in the
#                      system's "checker", and a helper "weapon".
# make_rays_model.py ROOT
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cmwrite import chunk, f, geometry, matrix, model_bytes, s, scene  # noqa: E402
from make_lamps_model import helpers, triangle, write  # noqa: E402


def diamond(name, k, material):
    tips = [(0, 0, k), (0, 0, -k)]
    ring = [(k, 0, 0), (0, k, 0), (-k, 0, 0), (0, -k, 0)]
    verts = []
    for tip in tips:
        for i in range(4):
            a, b = ring[i], ring[(i + 1) % 4]
            verts += [tip, a, b, tip, b, a]
    return geometry(name, verts, (-k, -k, -k), (k, k, k), material)


if __name__ == "__main__":
    root = sys.argv[1]
    ship = scene("rayship") + triangle("base") + triangle("base_lod_50") + triangle("mesh:beam01")
    ship += chunk(0x8000) + chunk(0x10000)
    write(os.path.join(root, "models", "rayship.cm"), model_bytes(ship))
    beam = scene("beam") + diamond("beam", 2.5, "checker") + helpers((("weapon", (0.0, 0.0, 0.0)),))
    write(os.path.join(root, "models", "beam.cm"), model_bytes(beam))
