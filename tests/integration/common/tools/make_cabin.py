#!/usr/bin/env python3
# Writes a cockpit model: object "cannon" (one triangle) with the camera
# helpers "cam_pos" (0.5, 0, 0.2) and "cam_dir" (5, 0, 0.2); a helper named
# with --without is left out.
# tools/make_cabin.py OUT [--without NAME]
import os
import sys

sys.dont_write_bytecode = True
here = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [here, os.path.join(here, "..", "..", "..", "..", "tools")]
from cmwrite import chunk, f, geometry, matrix, model_bytes, s, scene  # noqa: E402

if __name__ == "__main__":
    without = sys.argv[3] if len(sys.argv) > 3 and sys.argv[2] == "--without" else None
    body = scene("cabin") + geometry("cannon", [(0, 0, 0), (1, 0, 0), (0, 1, 0)], (-1, -1, -1), (1, 1, 1))
    body += chunk(0x8000)
    for name, (x, y, z) in (("cam_pos", (0.5, 0, 0.2)), ("cam_dir", (5.0, 0, 0.2))):
        if name != without:
            body += chunk(0x800, [s(name), s(name + "_2"), f(x), f(y), f(z)] + matrix(x, y, z)) + chunk(0x1000)
    body += chunk(0x10000)
    with open(sys.argv[1], "wb") as out:
        out.write(model_bytes(body))
