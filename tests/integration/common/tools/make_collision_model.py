#!/usr/bin/env python3
# Writes a ship model with collision data: object "base" (its bounds a box
# of half-size 10), object "lowpoly" (two triangles, one at each sphere) and
# the sphere records "front" and "back".
# make_collision_model.py OUT
import os
import sys

# Run from the source tree: leave no byte-code beside the tools.
sys.dont_write_bytecode = True
# The CM helpers: a copy beside this script in a case's run, the project's
# tools/ in the source tree.
here = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [here, os.path.join(here, "..", "..", "..", "..", "tools")]
from cmwrite import geometry, model_bytes, scene, sphere  # noqa: E402


def triangle_at(x, y, z):
    return [(x - 1, y - 1, z), (x + 1, y - 1, z), (x, y + 1, z)]


body = scene("scene")
body += geometry("base", [(-10, -10, -10), (10, 10, 10), (0, 0, 0)], (-10, -10, -10), (10, 10, 10))
body += geometry("lowpoly", triangle_at(5, 0, 0) + triangle_at(-5, 0, 0), (-6, -1, 0), (6, 1, 0))
body += sphere("front", (5, 0, 0), 2) + sphere("back", (-5, 0, 0), 2)
with open(sys.argv[1], "wb") as out:
    out.write(model_bytes(body))
