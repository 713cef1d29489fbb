#!/usr/bin/env python3
# Writes a gun model: object "cannon" (one triangle).
# make_gun.py OUT
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "tools"))
from cmwrite import geometry, model_bytes, scene  # noqa: E402

if __name__ == "__main__":
    data = model_bytes(scene("gun") + geometry("cannon", [(0, 0, 0), (1, 0, 0), (0, 1, 0)], (-1, -1, -1), (1, 1, 1)))
    with open(sys.argv[1], "wb") as out:
        out.write(data)
