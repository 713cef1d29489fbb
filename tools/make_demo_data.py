#!/usr/bin/env python3
"""Writes the demo's generated data files under the given folder (default:
data/demo): data/textures/general/noise.dds, 64 x 64 A8R8G8B8 grey noise from
a fixed seed, so every run and every checkout gets the same bytes; and the
demo's sounds under sounds/ (music themes and interface sounds, 16-bit WAVE,
made from sines here); the fog clouds (a texture and a location model of
"fog:" spheres); the bounding-sphere view's sphere model; the ships', guns'
and missiles' models; the laser beam's texture; the preview head and item;
the derelict hulk behind the gate and its hit marks' sprite."""
import math
import os
import random
import struct
import sys


def dds_argb(width, height, texels):
    header = struct.pack(
        "<4s7I44x8I5I",
        b"DDS ", 124, 0x1 | 0x2 | 0x4 | 0x8 | 0x1000, height, width, width * 4, 0, 0,
        32, 0x41, 0, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000,
        0x1000, 0, 0, 0, 0)
    assert len(header) == 128
    return header + b"".join(struct.pack("<I", t) for t in texels)


def wave(channels, rate, frames):
    """A 16-bit PCM WAVE of interleaved samples (floats -1..1)."""
    data = b"".join(struct.pack("<h", int(round(32767 * max(-1.0, min(1.0, v))))) for v in frames)
    align = channels * 2
    fmt = struct.pack("<HHIIHH", 1, channels, rate, rate * align, align, 16)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def theme(rate, notes, beat, amplitude):
    """Stereo: each note a soft-edged sine chord, the fifth a little to the right."""
    out = []
    n = int(beat * rate)
    for root in notes:
        for i in range(n):
            t = i / rate
            env = min(1.0, i / (0.02 * rate), (n - i) / (0.05 * rate))
            a = math.sin(2 * math.pi * root * t)
            b = math.sin(2 * math.pi * root * 1.5 * t)
            out += [amplitude * env * (0.6 * a + 0.3 * b), amplitude * env * (0.4 * a + 0.5 * b)]
    return out


def blip(rate, hz_from, hz_to, seconds, amplitude):
    """Mono: a short sweep that dies away."""
    n = int(seconds * rate)
    out, phase = [], 0.0
    for i in range(n):
        hz = hz_from + (hz_to - hz_from) * i / n
        phase += 2 * math.pi * hz / rate
        out.append(amplitude * math.sin(phase) * (1 - i / n) ** 2)
    return out


def hum(rate):
    """Mono: one second of a low engine hum (whole periods of 55, 110 and 165
    Hz, so it loops without a click)."""
    return [0.25 * math.sin(2 * math.pi * 55 * i / rate) + 0.2 * math.sin(2 * math.pi * 110 * i / rate) +
            0.1 * math.sin(2 * math.pi * 165 * i / rate) for i in range(rate)]


def write_sounds(root):
    rate = 22050
    sounds = {
        os.path.join("sounds", "music", "theme1.wav"):
            (2, theme(rate, [220, 262, 196, 247, 220, 294, 262, 247], 0.75, 0.5)),
        os.path.join("sounds", "music", "theme2.wav"):
            (2, theme(rate, [165, 196, 220, 196, 147, 165], 1.0, 0.5)),
        os.path.join("sounds", "interface", "click.wav"): (1, blip(rate, 1800, 900, 0.06, 0.6)),
        os.path.join("sounds", "interface", "target_lock.wav"): (1, blip(rate, 600, 1400, 0.25, 0.5)),
        os.path.join("sounds", "interface", "critical.wav"): (1, blip(rate, 400, 200, 0.5, 0.6)),
        os.path.join("sounds", "fx", "hum.wav"): (1, hum(rate)),
    }
    for name, (channels, frames) in sounds.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(wave(channels, rate, frames))


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "data", "demo")
    rng = random.Random(42)
    size = 64
    texels = []
    for _ in range(size * size):
        v = rng.randrange(256)
        texels.append(0xFF000000 | v << 16 | v << 8 | v)
    folder = os.path.join(root, "data", "textures", "general")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "noise.dds"), "wb") as f:
        f.write(dds_argb(size, size, texels))
    write_sounds(root)
    write_testsphere(root)
    # The demo's ships (Scripts/game/ships.lua): one model, five times the
    # tests' size, in the lit "hull" material of Scripts/main.lua over the
    # plated texture written here.
    write_hull_texture(root)
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import make_ship

    os.makedirs(os.path.join(root, "models"), exist_ok=True)
    make_ship.write_ship(os.path.join(root, "models", "ship.cm"), 5.0, "hull",
                         extra=nav_lights(5.0) + turning_dish(5.0) + beam_slot(5.0), diffuse_map="general/hull")
    write_beam(root, 5.0)
    write_ring(root, 5.0)
    # The player's ship (Scripts/game/flight.lua), three times the tests' size:
    # the chase eye stays 150 behind it, where a ship of five times took a
    # third of the screen and hid what came at it.
    make_ship.write_player_ship(os.path.join(root, "models", "playership.cm"), 3.0, "hull", turning_dish(3.0),
                                diffuse_map="general/hull")
    write_player_gun(root, 5.0)
    write_cabin(root)
    # The player's rockets and mines (Scripts/game/weapons.lua).
    make_ship.write_ship(os.path.join(root, "models", "missile.cm"), 0.6, "checker")
    write_fog(root)
    write_jets(root)
    write_laser(root)
    write_station_parts(root, 5.0)
    write_preview_figures(root)
    write_radar(root)
    write_shield_flash(root)
    write_cockpit(root)
    write_hulk(root)


def write_radar(root):
    """The radar's and the tactical map's pictures (Scripts/game/radar.lua)
    under textures/hud: the radar's disc with its cross, a marker's square,
    the selected target's ring and the map's grid."""
    folder = os.path.join(root, "textures", "hud")
    os.makedirs(folder, exist_ok=True)

    def disc(size):
        rows = []
        for y in range(size):
            row = []
            for x in range(size):
                dx, dy = x + 0.5 - size / 2, y + 0.5 - size / 2
                r = (dx * dx + dy * dy) ** 0.5 / (size / 2)
                if r > 1:
                    row.append((0, 0, 0))
                elif r > 0.94 or abs(dx) < 0.6 or abs(dy) < 0.6 or abs(r - 0.5) < 0.02:
                    row.append((60, 160, 90))
                else:
                    row.append((10, 30, 20))
            rows.append(row)
        return rows

    def ring(size):
        rows = []
        for y in range(size):
            rows.append([(255, 255, 255) if min(x, y, size - 1 - x, size - 1 - y) < 2 else (0, 0, 0)
                         for x in range(size)])
        return rows

    def grid(size, step):
        return [[(50, 90, 140) if x % step == 0 or y % step == 0 else (12, 20, 36) for x in range(size)]
                for y in range(size)]

    pictures = {"radar_back": disc(128), "radar_dot": [[(255, 255, 255)] * 8] * 8,
                "radar_selected": ring(16), "tactic_map": grid(128, 16)}
    for name, rows in pictures.items():
        with open(os.path.join(folder, name + ".bmp"), "wb") as f:
            f.write(bmp_rgb(len(rows[0]), len(rows), rows))



def write_shield_flash(root):
    """The blue fighters' shield flash (Scripts/game/shipsfx.lua):
    models/demoshield.cm, one shell "fx1", a cap on the unit sphere's +Z
    side (the flash turns +Z toward the hit) in the system's blue "planet"
    material; models/demoshield.cma, half a second of track for it under an
    animation root: a shell that does not loop goes at its track's end."""
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    from cmwrite import chunk, f, geometry, matrix, model_bytes, s, scene, words

    k, keys = 0.6, 16
    a, b, c, d = (-k, -k, 0.9), (k, -k, 0.9), (k, k, 0.9), (-k, k, 0.9)
    top = (0, 0, 1.0)
    verts = []
    for p, q in ((a, b), (b, c), (c, d), (d, a)):
        verts += [p, q, top, p, top, q]
    shell = geometry("fx1", verts, (-k, -k, 0.9), (k, k, 1.0), "planet")
    key = words(0, 0, f(0), 0, 0, *matrix(), f(1), f(1), f(1), f(1), f(1))
    clip = (chunk(0x40000002) + chunk(0x10000000, [s("root"), 0, f(0), f(keys - 1)]) +
            chunk(0x20000000, [s("fx1"), 0, f(0), f(keys - 1), 0, keys], key * keys) + chunk(0x40000000))
    for name, body in (("demoshield.cm", scene("demoshield") + shell), ("demoshield.cma", scene("anim") + clip)):
        with open(os.path.join(root, "models", name), "wb") as out:
            out.write(model_bytes(body))


def write_preview_figures(root):
    """The hangar and dialog screens' previews (Scripts/game/previews.lua):
    models/demohead.cm with demohead.cma, a head whose "base" is a square and
    whose animation holds it still for two seconds, seen by its two cameras; models/demoitem.cm, an
    item's "base"; models/items_scene.cm, the items' background and clip."""
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    from cmwrite import chunk, f, geometry, matrix, model_bytes, s, scene, words

    keys = 61
    square = [(-1, -1, 0), (1, -1, 0), (1, 1, 0), (-1, -1, 0), (1, 1, 0), (-1, 1, 0)]

    def part(name):
        return geometry(name, square, (-1, -1, 0), (1, 1, 0), "checker")

    def clip():
        key = words(0, 0, f(0), 0, 0, *matrix(), f(1), f(1), f(1), f(1), f(1))
        return (chunk(0x40000002) + chunk(0x10000000, [s("root"), 0, f(0), f(keys - 1)]) +
                chunk(0x20000000, [s("base"), 0, f(0), f(keys - 1), 0, keys], key * keys) + chunk(0x40000000))

    def cameras():
        # The eye above and in front of the face, the target at its middle:
        # the dialog viewport's camera follows them.
        out = chunk(0x4000000)
        for name, at in (("cam_eye", (0.0, -2.2, 2.2)), ("cam_target", (0.0, 0.0, 0.0))):
            out += chunk(0x1000000, [s(name)] + [0] * 8 + matrix(*at) + [0, 0, 0, f(60)]) + chunk(0x2000000)
        return out + chunk(0x8000000)

    files = {
        "demohead.cm": scene("demohead") + part("base"),
        "demohead.cma": scene("anim") + cameras() + clip(),
        "demoitem.cm": scene("demoitem") + part("base"),
        "items_scene.cm": scene("items_scene") + part("background") + clip(),
    }
    for name, body in files.items():
        with open(os.path.join(root, "models", name), "wb") as out:
            out.write(model_bytes(body))


def write_cabin(root):
    """The player's cockpit (Scripts/game/regimes.lua), hung at the ship's
    "gun1" (5, 5, 0): a dashboard below and ahead of the eye "cam_pos" on the
    ship's axis, "cam_dir" straight ahead."""
    from cmwrite import chunk, f, geometry, matrix, model_bytes, s, scene

    a, b, c = (3.0, -7.0, 1.0), (3.0, -3.0, 1.0), (4.0, -5.0, 0.2)
    body = scene("cabin") + geometry("cannon", [a, b, c, a, c, b], (3, -7, 0.2), (4, -3, 1), "checker")
    body += chunk(0x8000)
    for name, (x, y, z) in (("cam_pos", (0.0, -5.0, 2.5)), ("cam_dir", (20.0, -5.0, 2.5))):
        body += chunk(0x800, [s(name), s(name + "_2"), f(x), f(y), f(z)] + matrix(x, y, z)) + chunk(0x1000)
    body += chunk(0x10000)
    with open(os.path.join(root, "models", "cabin.cm"), "wb") as out:
        out.write(model_bytes(body))


def write_player_gun(root, k):
    """The guns' model, models/playergun.cm: the plain gun of make_ship with
    the helpers rockets and mines leave by (each with its "_out" a little
    further on the line they leave along): "barrel" high over the ship,
    ahead, so a rocket clears the wingmen and the ships ahead before it
    turns, and "drop" behind the ship's tail, backwards."""
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    from cmwrite import chunk, f, matrix, model_bytes, s, scene
    from make_ship import diamond

    body = scene("gun") + diamond("cannon", 0.3 * k, "checker") + chunk(0x8000)
    for name, (x, z) in (("barrel", (0.6 * k, 4 * k)), ("barrel_out", (0.8 * k, 4 * k)), ("drop", (-2.8 * k, 0)),
                         ("drop_out", (-3.0 * k, 0))):
        body += chunk(0x800, [s(name), s(name + "_2"), f(x), f(0), f(z)] + matrix(x, 0, z)) + chunk(0x1000)
    body += chunk(0x10000)
    with open(os.path.join(root, "models", "playergun.cm"), "wb") as out:
        out.write(model_bytes(body))


def write_testsphere(root):
    """The bounding-sphere view's model (Scripts/main.lua, "fx_testsphere"):
    models/testsphere.cm, object "base", a unit sphere of 16 x 8 quads in the
    "checker" material, its faces wound both ways."""
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    from cmwrite import geometry, model_bytes, scene

    def point(i, j):
        a, b = 2 * math.pi * i / 16, math.pi * j / 8 - math.pi / 2
        return (math.cos(b) * math.cos(a), math.cos(b) * math.sin(a), math.sin(b))

    verts = []
    for i in range(16):
        for j in range(8):
            p, q, r, t = point(i, j), point(i + 1, j), point(i + 1, j + 1), point(i, j + 1)
            for face in ((p, q, r), (p, r, t)):
                verts += face + face[::-1]
    os.makedirs(os.path.join(root, "models"), exist_ok=True)
    body = scene("testsphere") + geometry("base", verts, (-1, -1, -1), (1, 1, 1), "checker", verts)
    with open(os.path.join(root, "models", "testsphere.cm"), "wb") as out:
        out.write(model_bytes(body))


def nav_lights(k):
    """The demo ship's lights, where its blinking navigation lamps sit
    (Scripts/game/ships.lua): red at the left tip, green at the right, a
    white beacon on top."""
    from cmwrite import chunk, f, s

    out = chunk(0x40000)
    for name, (x, y, z), (r, g, b) in (("nav_red", (0, k, 0), (1, 0.1, 0.1)), ("nav_green", (0, -k, 0), (0.1, 1, 0.1)),
                                       ("beacon", (0, 0, k), (1, 1, 1))):
        out += chunk(0x100000, [s(name), s(name + "_2"), f(x), f(y), f(z), 0, f(r), f(g), f(b), f(1)])
        out += chunk(0x200000)
    return out + chunk(0x80000)


def turning_dish(k):
    """The ships' dish (a sub-object, Scripts/game/ships.lua): a flat
    fan of radius 2k with one long arm in "checker", turning once in two
    seconds high above the hull on its own track (61 keys, frames 0..60)."""
    from cmwrite import chunk, f, geometry, s, words

    # High enough to clear the bounding-sphere view's spheres round the hull.
    n, r, lift = 12, 2.0 * k, 1.6 * k
    verts = []
    for i in range(n):
        a0, a1 = 2 * math.pi * i / n, 2 * math.pi * (i + 1) / n
        tri = ((0, 0, 0), (r * math.cos(a0), r * math.sin(a0), 0.2 * k), (r * math.cos(a1), r * math.sin(a1), 0.2 * k))
        verts += tri + tri[::-1]
    arm = ((0, -0.2 * k, 0), (3.2 * k, 0, 0.2 * k), (0, 0.2 * k, 0))
    verts += arm + arm[::-1]
    obj = geometry("dish", verts, (-r, -r, 0), (3.2 * k, r, 0.2 * k), "checker")
    keys = b""
    for i in range(61):
        a = 2 * math.pi * i / 60
        c, d = math.cos(a), math.sin(a)
        rows = [c, d, 0, -d, c, 0, 0, 0, 1, 0, 0, lift]
        # value, four morph weights, value, the matrix, the colour, the factor.
        keys += words(0, 0, f(0), 0, 0, *[f(v) for v in rows], f(1), f(1), f(1), f(1), f(1))
    track = chunk(0x20000000, [s("dishtrack"), s("dishtrack_2"), f(0), f(60), 0, 61], keys) + chunk(0x40000000)
    # The track sits inside the object, before its end chunk.
    return obj[: -len(chunk(0x8))] + track + chunk(0x8)


def beam_slot(k):
    """The demo ship's ray slot (Scripts/game/ships.lua, ray group "front"):
    an object that draws nothing, at the nose."""
    from cmwrite import geometry

    return geometry("mesh:beam01", [(0, 0, 0), (0.1, 0, 0), (0, 0.1, 0)], (0, 0, 0), (0.1, 0.1, 0), at=(4.0 * k, 0, 0))


def write_beam(root, k):
    """The ray model the fighters' beams are made of: models/beam.cm, object
    "beam", a thin bar from the slot forward along +x, twelve times k long,
    its faces wound both ways, in "checker"."""
    from cmwrite import geometry, model_bytes, scene

    w, length = 0.2 * k, 12.0 * k
    verts = []
    for a, b in (((0, -w, 0), (0, w, 0)), ((0, 0, -w), (0, 0, w))):
        p = [a, b, (length, b[1], b[2]), (length, a[1], a[2])]
        for tri in ((p[0], p[1], p[2]), (p[0], p[2], p[3])):
            verts += tri + tri[::-1]
    body = scene("beam") + geometry("beam", verts, (0, -w, -w), (length, w, w), "checker")
    with open(os.path.join(root, "models", "beam.cm"), "wb") as out:
        out.write(model_bytes(body))


def write_ring(root, k):
    """The ring that turns about a demo ship (its "cylinders" record): a flat
    band of radius 2.2 to 2.6 times k round the z axis, both sides drawn, in
    "checker"; and the round glow texture of the navigation lamps."""
    from cmwrite import geometry, model_bytes, scene

    verts = []
    n = 24
    for i in range(n):
        a0, a1 = 2 * math.pi * i / n, 2 * math.pi * (i + 1) / n
        p = [(r * math.cos(a), r * math.sin(a), 0) for r, a in ((2.2 * k, a0), (2.6 * k, a0), (2.6 * k, a1), (2.2 * k, a1))]
        for tri in ((p[0], p[1], p[2]), (p[0], p[2], p[3])):
            verts += tri + tri[::-1]
    r = 2.6 * k
    body = scene("ring") + geometry("base", verts, (-r, -r, -0.1), (r, r, 0.1), "checker")
    with open(os.path.join(root, "models", "ring.cm"), "wb") as out:
        out.write(model_bytes(body))
    size = 32
    texels = []
    for y in range(size):
        for x in range(size):
            d = math.hypot(x - size / 2 + 0.5, y - size / 2 + 0.5) / (size / 2)
            v = int(255 * max(0.0, 1.0 - d) ** 1.5)
            texels.append(0xFF000000 | v << 16 | v << 8 | v)
    folder = os.path.join(root, "textures", "fx")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "navlamp.dds"), "wb") as f:
        f.write(dds_argb(size, size, texels))


def write_station_parts(root, k):
    """The station with a turret and the player's wing (Scripts/game/turret.lua),
    in "checker": models/station.cm, a ship model twice the fighters' size
    with the turret's slot object "turret1" on top; models/demoturret.cm, a
    turret of a flat "base" and a long barrel object "cannon" standing on
    it; models/demowing.cm, a wing of two plates beside the hull with the
    nozzle helpers "wjet1" and "wjet2" at their trailing edges."""
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import make_ship
    from cmwrite import chunk, f, geometry, matrix, model_bytes, s, scene

    def both_ways(tris):
        verts = []
        for tri in tris:
            verts += list(tri) + list(tri[::-1])
        return verts

    def box(lo, hi):
        (x0, y0, z0), (x1, y1, z1) = lo, hi
        c = [(x, y, z) for x in (x0, x1) for y in (y0, y1) for z in (z0, z1)]
        quads = [(0, 1, 3, 2), (4, 6, 7, 5), (0, 4, 5, 1), (2, 3, 7, 6), (0, 2, 6, 4), (1, 5, 7, 3)]
        return both_ways([t for a, b, cc, d in quads for t in ((c[a], c[b], c[cc]), (c[a], c[cc], c[d]))])

    station = 2 * k
    slot = geometry("turret1", [(0, 0, 0), (0.1, 0, 0), (0, 0.1, 0)], (0, 0, 0), (0.1, 0.1, 0), at=(0, 0, station))
    make_ship.write_ship(os.path.join(root, "models", "station.cm"), station, "hull", extra=slot,
                         diffuse_map="general/hull")

    t = 0.6 * k
    body = scene("demoturret")
    body += geometry("base", box((-t, -t, 0), (t, t, 0.5 * t)), (-t, -t, 0), (t, t, 0.5 * t), "checker")
    barrel = box((0, -0.15 * t, -0.15 * t), (3 * t, 0.15 * t, 0.15 * t))
    body += geometry("cannon", barrel, (0, -0.15 * t, -0.15 * t), (3 * t, 0.15 * t, 0.15 * t), "checker",
                     at=(0, 0, 0.8 * t))
    with open(os.path.join(root, "models", "demoturret.cm"), "wb") as out:
        out.write(model_bytes(body))

    body = scene("demowing")
    verts = []
    for side in (1, -1):
        verts += box((-1.2 * k, side * 1.1 * k, -0.1 * k), (0.4 * k, side * 2.4 * k, 0.1 * k))
    body += geometry("base", verts, (-1.2 * k, -2.4 * k, -0.1 * k), (0.4 * k, 2.4 * k, 0.1 * k), "checker")
    body += chunk(0x8000)
    for name, (x, y, z) in (("wjet1", (-1.3 * k, 1.8 * k, 0)), ("wjet2", (-1.3 * k, -1.8 * k, 0))):
        body += chunk(0x800, [s(name), s(name + "_2"), f(x), f(y), f(z)] + matrix(x, y, z)) + chunk(0x1000)
    body += chunk(0x10000)
    with open(os.path.join(root, "models", "demowing.cm"), "wb") as out:
        out.write(model_bytes(body))


def write_hulk(root):
    """The derelict behind the gate (Scripts/game/target_hulk.lua):
    models/hulk.cm, a long box of half size 30 x 96 x 30 (its bounds' radius
    105: hulls that large keep the marks of shots) in "checker", a "lowpoly"
    hull of that box wound outward and three spheres along it, so bullets
    meet its faces and the marks sit on them; and textures/fx/scorch.dds,
    the marks' sprite, a glow with a frayed rim."""
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    from cmwrite import chunk, geometry, model_bytes, scene, sphere

    def faces(h):
        c = [(x * h[0], y * h[1], z * h[2]) for x in (-1, 1) for y in (-1, 1) for z in (-1, 1)]
        quads = [((0, 1, 3, 2), (-1, 0, 0)), ((4, 6, 7, 5), (1, 0, 0)), ((0, 4, 5, 1), (0, -1, 0)),
                 ((2, 3, 7, 6), (0, 1, 0)), ((0, 2, 6, 4), (0, 0, -1)), ((1, 5, 7, 3), (0, 0, 1))]
        outward, normals = [], []
        for (a, b, cc, d), n in quads:
            outward += [c[a], c[b], c[cc], c[a], c[cc], c[d]]
            normals += [n] * 6
        return outward, normals

    h = (30.0, 96.0, 30.0)
    outward, normals = faces(h)
    # Drawn both ways: no cull order hides a face.
    looks = outward + [v for i in range(0, len(outward), 3) for v in outward[i:i + 3][::-1]]
    body = scene("hulk")
    body += geometry("base", looks, tuple(-v for v in h), h, "checker",
                     normals + [tuple(-v for v in n) for n in normals])
    # The hull a little outside the faces: a mark lying in a face would lose
    # the depth test to it and never show.
    g = tuple(v + 0.4 for v in h)
    body += geometry("lowpoly", faces(g)[0], tuple(-v for v in g), g)
    for i, y in enumerate((-64.0, 0.0, 64.0)):
        body += sphere("hull%d" % i, (0, y, 0), 56.0)
    body += chunk(0x8000) + chunk(0x10000)
    with open(os.path.join(root, "models", "hulk.cm"), "wb") as out:
        out.write(model_bytes(body))

    size = 32
    rng = random.Random(7)
    texels = []
    for y in range(size):
        for x in range(size):
            d = math.hypot(x - size / 2 + 0.5, y - size / 2 + 0.5) / (size / 2)
            # Solid in the middle, frayed at the rim.
            v = int(255 * min(1.0, max(0.0, 2.0 * (1.0 - d) * rng.uniform(0.7, 1.0))))
            texels.append(0xFF000000 | v << 16 | v << 8 | v)
    folder = os.path.join(root, "textures", "fx")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "scorch.dds"), "wb") as f:
        f.write(dds_argb(size, size, texels))


def write_jets(root):
    """The engine jets' textures (Scripts/main.lua, "nozzlejet" templates): a
    ribbon bright along its middle and dark at its edges, and a round spark
    for the particle stream."""
    size = 32
    band, spark = [], []
    for y in range(size):
        for x in range(size):
            across = abs((y + 0.5) / size * 2 - 1)
            v = int(255 * max(0.0, 1.0 - across) ** 1.5)
            band.append(0xFF000000 | v << 16 | v << 8 | v)
            d = math.hypot(x - size / 2 + 0.5, y - size / 2 + 0.5) / (size / 2)
            w = int(255 * max(0.0, 1.0 - d) ** 2)
            spark.append(0xFF000000 | w << 16 | w << 8 | w)
    folder = os.path.join(root, "textures", "fx")
    os.makedirs(folder, exist_ok=True)
    for name, texels in (("jet_ribbon", band), ("jet_spark", spark)):
        with open(os.path.join(folder, name + ".dds"), "wb") as f:
            f.write(dds_argb(size, size, texels))


def write_cockpit(root):
    """The cockpit gauges' texture "interface/gauge" (Scripts/game/cockpit.lua):
    plain white, tinted by each control's image colour."""
    folder = os.path.join(root, "textures", "interface")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "gauge.bmp"), "wb") as f:
        f.write(bmp_rgb(8, 8, [[(255, 255, 255)] * 8] * 8))


def bmp_rgb(width, height, pixels):
    """A 24-bit bottom-up BMP of (r, g, b) rows, top row first."""
    pad = (4 - width * 3 % 4) % 4
    rows = b"".join(b"".join(struct.pack("BBB", b, g, r) for r, g, b in row) + b"\0" * pad
                    for row in reversed(pixels))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    return struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(rows), 0, 0, 14 + len(info)) + info + rows


def write_hull_texture(root):
    """textures/general/hull.bmp: 64 x 64 grey hull plates, 16 across, with
    dark seams, a lighter edge on each plate and a little grain, so a lit
    hull shows its faces and its size."""
    rng = random.Random(7)
    rows = []
    for y in range(64):
        row = []
        for x in range(64):
            px, py = x % 16, y % 16
            tone = 150 + ((x // 16 * 5 + y // 16 * 3) % 4) * 8 + rng.randrange(-6, 7)
            if px == 0 or py == 0:
                tone = 70
            elif px == 1 or py == 1:
                tone += 30
            tone = max(0, min(255, tone))
            row.append((tone, tone, min(255, tone + 12)))
        rows.append(row)
    folder = os.path.join(root, "textures", "general")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "hull.bmp"), "wb") as out:
        out.write(bmp_rgb(64, 64, rows))


def write_laser(root):
    """The laser beam's default texture "Fx/laser.bmp" (a drawn laser without
    one stops the game): white along its middle row, fading to black at its
    edges."""
    width, height = 32, 16
    rows = []
    for y in range(height):
        across = abs((y + 0.5) / height * 2 - 1)
        v = int(255 * max(0.0, 1.0 - across) ** 2)
        rows.append([(v, v, v)] * width)
    folder = os.path.join(root, "Fx")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "laser.bmp"), "wb") as f:
        f.write(bmp_rgb(width, height, rows))


def write_fog(root):
    """The fog clouds: a soft round cloud texture and a location model whose
    "fog:cloud" spheres spawn the particle template "cloud" (Scripts/main.lua)
    around the gate, near and far, so flying through them fades them out."""
    size = 32
    texels = []
    for y in range(size):
        for x in range(size):
            d = math.hypot(x - size / 2 + 0.5, y - size / 2 + 0.5) / (size / 2)
            v = int(255 * max(0.0, 1.0 - d) ** 2)
            texels.append(0xFF000000 | v << 16 | v << 8 | v)
    folder = os.path.join(root, "textures", "fx")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "cloud.dds"), "wb") as f:
        f.write(dds_argb(size, size, texels))
    from cmwrite import model_bytes, scene, sphere

    rng = random.Random(7)
    body = scene("fogbank")
    for i in range(24):
        angle = rng.uniform(-0.8, 0.8)
        dist = rng.uniform(25, 160)
        c = (dist * math.cos(angle), dist * math.sin(angle), rng.uniform(-12, 12))
        body += sphere("fog:cloud%02d" % (i % 100), c, rng.uniform(3, 9))
    folder = os.path.join(root, "data", "Systems", "fog")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "fogbank.cm"), "wb") as f:
        f.write(model_bytes(body))


if __name__ == "__main__":
    main()
