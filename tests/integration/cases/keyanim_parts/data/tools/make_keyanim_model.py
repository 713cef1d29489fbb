#!/usr/bin/env python3
# Writes the key-animation run's model:
#   models/keyer.cm  a ship whose "base" draws nothing, with the sub-object
#                    "pod" (a diamond drawn in the system's "checker") carrying a
#                    track of 61 keys (frames 0..60, two seconds): around
#                    key 0 the pod sits at POSITIONS[0], around key 15 at
#                    POSITIONS[1], around key 30 at POSITIONS[2], and far
#                    below the ship at every other key;
# make_keyanim_model.py ROOT
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cmwrite import chunk, f, geometry, matrix, model_bytes, s, scene, words  # noqa: E402
from make_lamps_model import triangle, write  # noqa: E402

POSITIONS = ((0.0, -6.0, 0.0), (0.0, 0.0, 0.0), (0.0, 0.0, 6.0))
AWAY = (0.0, -100.0, 0.0)
# Keys within this many of 0, 15 and 30 hold those positions: the shots may
# fall a few frames off the exact times.
SPAN = 3


def key_position(k):
    for i, centre in enumerate((0, 15, 30)):
        if abs(k - centre) <= SPAN:
            return POSITIONS[i]
    return AWAY


def key(x, y, z):
    # value, four morph weights, value, the matrix, the colour, the factor.
    return words(0, 0, f(0), 0, 0, *matrix(x, y, z), f(1), f(1), f(1), f(1), f(1))


def track(name, keys):
    data = b"".join(key(*key_position(k)) for k in range(keys))
    return chunk(0x20000000, [s(name), s(name + "_2"), f(0), f(keys - 1), 0, keys], data) + chunk(0x40000000)


def diamond(name, k, material):
    tips = [(0, 0, k), (0, 0, -k)]
    ring = [(k, 0, 0), (0, k, 0), (-k, 0, 0), (0, -k, 0)]
    verts = []
    for tip in tips:
        for i in range(4):
            a, b = ring[i], ring[(i + 1) % 4]
            verts += [tip, a, b, tip, b, a]
    return geometry(name, verts, (-k, -k, -k), (k, k, k), material)


def with_track(obj, name):
    # The track sits inside the object, before its end chunk.
    end = chunk(0x8)
    assert obj.endswith(end)
    return obj[: -len(end)] + track(name, 61) + end


if __name__ == "__main__":
    root = sys.argv[1]
    body = scene("keyer") + triangle("base") + triangle("base_lod_50")
    body += with_track(diamond("pod", 1.5, "checker"), "podtrack")
    body += chunk(0x8000) + chunk(0x10000)
    write(os.path.join(root, "models", "keyer.cm"), model_bytes(body))
