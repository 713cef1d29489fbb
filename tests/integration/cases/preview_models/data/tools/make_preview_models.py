#!/usr/bin/env python3
# Writes the preview run's figure models into ROOT/models:
#   face.cm / face.cma   a head: "base" (one triangle) and its animation, a
#                        root and a two-second track of "base";
#   crate.cm             an item: "base";
#   items_scene.cm       the items' scene: a "background" and the animation.
# make_preview_models.py ROOT
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cmwrite  # noqa: E402
from cmwrite import chunk, f, geometry, matrix, model_bytes, s, scene, words  # noqa: E402

KEYS = 61


def triangle(name):
    verts = [(0, 0, 0), (1, 0, 0), (0, 1, 0)]
    return geometry(name, verts, (0, 0, 0), (1, 1, 0))  # draws nothing: the run checks loading


def animation(track_name):
    key = words(0, 0, f(0), 0, 0, *matrix(), f(1), f(1), f(1), f(1), f(1))
    return (chunk(0x40000002) + chunk(0x10000000, [s("root"), 0, f(0), f(KEYS - 1)]) +
            chunk(0x20000000, [s(track_name), 0, f(0), f(KEYS - 1), 0, KEYS], key * KEYS) +
            chunk(0x40000000))


def write(root, name, body):
    cmwrite.strings[:] = [""]
    data = model_bytes(body())
    with open(os.path.join(root, "models", name), "wb") as out:
        out.write(data)


def main(root):
    os.makedirs(os.path.join(root, "models"), exist_ok=True)
    write(root, "face.cm", lambda: scene("face") + triangle("base"))
    write(root, "face.cma", lambda: scene("anim") + animation("base"))
    write(root, "crate.cm", lambda: scene("crate") + triangle("base"))
    write(root, "items_scene.cm", lambda: scene("items_scene") + triangle("background") + animation("base"))


if __name__ == "__main__":
    main(sys.argv[1])
