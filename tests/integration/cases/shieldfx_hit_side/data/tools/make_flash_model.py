#!/usr/bin/env python3
# Writes models/flashcap.cm: the shield flash's one shell "fx1", a square cap
# on the unit sphere's +Z side (the flash turns +Z toward the hit), drawn in
# the system's "checker", seen from both sides.
# make_flash_model.py ROOT
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cmwrite import geometry, model_bytes, scene  # noqa: E402
from make_lamps_model import triangle, write  # noqa: E402

if __name__ == "__main__":
    root = sys.argv[1]
    k = 0.6
    a, b, c, d = (-k, -k, 1.0), (k, -k, 1.0), (k, k, 1.0), (-k, k, 1.0)
    verts = [a, b, c, a, c, d, a, c, b, a, d, c]
    body = scene("flashcap") + triangle("base") + geometry("fx1", verts, (-k, -k, 0.9), (k, k, 1.1), "checker")
    write(os.path.join(root, "models", "flashcap.cm"), model_bytes(body))
