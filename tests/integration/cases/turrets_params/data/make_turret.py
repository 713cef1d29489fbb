#!/usr/bin/env python3
# Writes a turret model: object "base" and the barrel's object "cannon"
# standing on it (one triangle each).
# make_turret.py OUT
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "tools"))
from cmwrite import geometry, model_bytes, scene  # noqa: E402

if __name__ == "__main__":
    body = scene("turret")
    body += geometry("base", [(0, 0, 0), (1, 0, 0), (0, 1, 0)], (-1, -1, -1), (1, 1, 1))
    body += geometry("cannon", [(0, 0, 0), (2, 0, 0), (0, 0.2, 0)], (0, -1, -1), (2, 1, 1), at=(0, 0, 0.5))
    with open(sys.argv[1], "wb") as out:
        out.write(model_bytes(body))
