#!/usr/bin/env python3
# Writes a small ship model: object "base" (a diamond inside a box of half
# size 2 x 1 x 1 times SCALE, each face wound both ways so no cull order
# hides it) and "base_lod_50", with the helpers "nose" (4, 0, 0) and
# "tail" (-4, 0, 0) times SCALE. With MATERIAL its faces are in a group of
# that material and are drawn; without, the model has bodies but no looks.
# make_ship.py OUT [SCALE [MATERIAL]]; tools/make_demo_data.py writes the
# demo's ships with write_ship.
# make_ship.py --player OUT [SCALE [MATERIAL]] writes the player's ship
# (write_player_ship): the same body with the chase view's "cam_from",
# gun, launcher, nozzle and lamp helpers, the gun slots "gun1" and "gun2",
# two extra spheres and a "lowpoly"
# hull, the box of the body's bounds, that other ships slide off.
# make_ship.py --gun OUT [SCALE [MATERIAL]] writes the gun model its two
# guns are made from (write_gun).
import os
import sys

# Run from the source tree: leave no byte-code beside the tools.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cmwrite import chunk, f, geometry, matrix, model_bytes, s, scene, sphere  # noqa: E402


def diamond(name, k, material, diffuse_map=None):
    tips = [(2 * k, 0, 0), (-2 * k, 0, 0)]
    ring = [(0, k, 0), (0, 0, k), (0, -k, 0), (0, 0, -k)]
    verts, normals = [], []
    for tip in tips:
        for i in range(4):
            a, b = ring[i], ring[(i + 1) % 4]
            # Outward: away from the centre through the face's middle.
            n = tuple((tip[j] + a[j] + b[j]) / 3 for j in range(3))
            length = sum(c * c for c in n) ** 0.5
            n = tuple(c / length for c in n)
            for face in ((tip, a, b), (tip, b, a)):
                verts += face
                normals += [n] * 3
    # Two plates of the texture along the body, one across it.
    uvs = [((x + 2 * k) / (2 * k), (y + z) / (2 * k) + 0.5) for x, y, z in verts]
    return geometry(name, verts, (-2 * k, -k, -k), (2 * k, k, k), material, normals, uvs=uvs,
                    diffuse_map=diffuse_map)


def hull(k):
    """The box of half size 2 x 1 x 1 times k as twelve triangles, wound
    outward."""
    c = [(x * 2 * k, y * k, z * k) for x in (-1, 1) for y in (-1, 1) for z in (-1, 1)]
    quads = [(0, 1, 3, 2), (4, 6, 7, 5), (0, 4, 5, 1), (2, 3, 7, 6), (0, 2, 6, 4), (1, 5, 7, 3)]
    verts = []
    for a, b, cc, d in quads:
        verts += [c[a], c[b], c[cc], c[a], c[cc], c[d]]
    return geometry("lowpoly", verts, (-2 * k, -k, -k), (2 * k, k, k))


def write_ship(path, k=1.0, material=None, helpers=None, extra=b"", diffuse_map=None):
    body = scene("ship")
    body += diamond("base", k, material, diffuse_map) + diamond("base_lod_50", k, material, diffuse_map) + extra
    body += chunk(0x8000)
    for name, (x, y, z) in helpers or (("nose", (4.0 * k, 0, 0)), ("tail", (-4.0 * k, 0, 0))):
        body += chunk(0x800, [s(name), s(name + "_2"), f(x), f(y), f(z)] + matrix(x, y, z)) + chunk(0x1000)
    body += chunk(0x10000)
    with open(path, "wb") as out:
        out.write(model_bytes(body))


def write_gun(path, k=1.0, material=None):
    """A gun model: object "cannon", a thin diamond along +x."""
    body = scene("gun") + diamond("cannon", 0.3 * k, material) + chunk(0x8000) + chunk(0x10000)
    with open(path, "wb") as out:
        out.write(model_bytes(body))


def write_player_ship(path, k=1.0, material=None, more=b"", diffuse_map=None):
    helpers = (("nose", (4.0 * k, 0, 0)), ("tail", (-4.0 * k, 0, 0)), ("cam_from", (-6.0 * k, 0, 2.0 * k)),
               ("gun1", (k, k, 0)), ("gun2", (k, -k, 0)), ("launcher1", (0, 0, -k)),
               ("nozzle1", (-2.0 * k, 0.5 * k, 0)), ("nozzle2", (-2.0 * k, -0.5 * k, 0)),
               ("lamp1", (0, k, 0)), ("lamp2", (0, -k, 0)))
    extra = hull(k) + sphere("front", (k, 0, 0), 1.2 * k) + sphere("back", (-k, 0, 0), 1.2 * k)
    # The gun slots: objects that draw nothing, placed where the guns hang.
    for name, at in (("gun1", (k, k, 0)), ("gun2", (k, -k, 0))):
        extra += geometry(name, [(0, 0, 0), (0.1, 0, 0), (0, 0.1, 0)], (0, 0, 0), (0.1, 0.1, 0), at=at)
    write_ship(path, k, material, helpers, extra + more, diffuse_map)


if __name__ == "__main__":
    args = sys.argv[1:]
    write = write_ship
    if args and args[0] in ("--player", "--gun"):
        write = write_player_ship if args[0] == "--player" else write_gun
        args = args[1:]
    write(args[0], float(args[1]) if len(args) > 1 else 1.0, args[2] if len(args) > 2 else None)
