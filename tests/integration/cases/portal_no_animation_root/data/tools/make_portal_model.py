#!/usr/bin/env python3
# Writes models/gate.cm and models/gate.cma: a gate with one shell "fx1" whose
# animation file carries a scene track but no animation root.
# make_portal_model.py ROOT
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cmwrite import chunk, f, matrix, model_bytes, scene, s, words  # noqa: E402
from make_lamps_model import triangle, write  # noqa: E402


def track(name, keys):
    key = words(0, 0, f(0), 0, 0, *matrix(), f(1), f(1), f(1), f(1), f(1))
    return chunk(0x20000000, [s(name), s(name + "_2"), f(0), f(keys - 1), 0, keys], key * keys) + chunk(0x40000000)


if __name__ == "__main__":
    root = sys.argv[1]
    body = scene("gate") + triangle("base") + triangle("fx1") + track("opening", 31)
    data = model_bytes(body)
    write(os.path.join(root, "models", "gate.cm"), data)
    write(os.path.join(root, "models", "gate.cma"), data)
