#!/usr/bin/env python3
# Writes a small CM model: object "base" (one triangle) and "base_lod_50".
# make_model.py OUT [CUT]: CUT keeps only the first CUT bytes (a broken file).
import os
import sys

# Run from the source tree: leave no byte-code beside the tools.
sys.dont_write_bytecode = True
# The CM helpers: a copy beside this script in a case's run, the project's
# tools/ in the source tree.
here = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [here, os.path.join(here, "..", "..", "..", "..", "tools")]
from cmwrite import geometry, model_bytes, scene  # noqa: E402


def triangle(name):
    return geometry(name, [(0, 0, 0), (1, 0, 0), (0, 1, 0)], (-1, -1, -1), (1, 1, 1))


if __name__ == "__main__":
    data = model_bytes(scene("scene") + triangle("base") + triangle("base_lod_50"))
    if len(sys.argv) > 2:
        data = data[: int(sys.argv[2])]
    with open(sys.argv[1], "wb") as out:
        out.write(data)
