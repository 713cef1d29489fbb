#!/usr/bin/env python3
# Writes a small ship model: object "base" (one triangle, a box of half size
# 2 x 1 x 1 times SCALE) and "base_lod_50", with the helpers "nose" (4, 0, 0)
# and "tail" (-4, 0, 0) times SCALE.
# make_ship.py OUT [SCALE]; tools/make_demo_data.py writes the demo's ships
# with write_ship.
import struct
import sys

strings = [""]


def s(text):
    if text not in strings:
        strings.append(text)
    return strings.index(text)


def words(*ws):
    return b"".join(struct.pack("<I", w & 0xFFFFFFFF) for w in ws)


def f(x):
    return struct.unpack("<I", struct.pack("<f", x))[0]


def chunk(kind, fields=(), data=b""):
    return words(20 + 4 * len(fields), len(data), kind, 1, 0) + words(*fields) + data


def matrix(x=0.0, y=0.0, z=0.0):
    return [f(1), f(0), f(0), f(0), f(1), f(0), f(0), f(0), f(1), f(x), f(y), f(z)]


def triangle(name, k):
    vectors = [f(0)] * 3 + [f(-2 * k), f(-k), f(-k), f(2 * k), f(k), f(k)] + [f(0)] * 6
    out = chunk(0x4, [s(name), s("")] + vectors + matrix() + [0, 0, 0, 0])
    verts = [(-2 * k, -k, -k), (2 * k, -k, k), (0, k, 0)]
    vdata = b"".join(words(f(x), f(y), f(z), f(0), f(0), f(1), f(0), f(0)) for x, y, z in verts)
    out += chunk(0x10, [3, 32], vdata)
    out += chunk(0x80, [3, 0], words(0, 1, 2))
    return out + chunk(0x8)


def write_ship(path, k=1.0):
    body = chunk(0x20, [s("ship")] + [f(0)] * 4 + [0] * 5)
    body += triangle("base", k) + triangle("base_lod_50", k)
    body += chunk(0x8000)
    for name, x in (("nose", 4.0 * k), ("tail", -4.0 * k)):
        body += chunk(0x800, [s(name), s(name + "_2"), f(x), f(0), f(0)] + matrix(x)) + chunk(0x1000)
    body += chunk(0x10000)
    table = words(20, 0, 0x2000, 1, 0)
    for text in strings:
        raw = text.encode() + b"\0"
        table += words(20, len(raw), 0x40, 1, 0) + raw
    table += words(20, 0, 0x4000, 1, 0)
    with open(path, "wb") as out:
        out.write(body + table + chunk(0x400000))


if __name__ == "__main__":
    write_ship(sys.argv[1], float(sys.argv[2]) if len(sys.argv) > 2 else 1.0)
