#!/usr/bin/env python3
# Writes a small CM model: object "base" (one triangle) and "base_lod_50".
# make_model.py OUT [CUT]: CUT keeps only the first CUT bytes (a broken file).
# Other generators import its chunk helpers.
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


def triangle(name):
    matrix = [f(1), f(0), f(0), f(0), f(1), f(0), f(0), f(0), f(1), f(0), f(0), f(0)]
    vectors = [f(0)] * 3 + [f(-1), f(-1), f(-1), f(1), f(1), f(1)] + [f(0)] * 6
    out = chunk(0x4, [s(name), s("")] + vectors + matrix + [0, 0, 0, 0])
    verts = [(0, 0, 0), (1, 0, 0), (0, 1, 0)]
    vdata = b"".join(words(f(x), f(y), f(z), f(0), f(0), f(1), f(0), f(0)) for x, y, z in verts)
    out += chunk(0x10, [3, 32], vdata)
    out += chunk(0x80, [3, 0], words(0, 1, 2))
    return out + chunk(0x8)


def string_table():
    table = words(20, 0, 0x2000, 1, 0)
    for text in strings:
        raw = text.encode() + b"\0"
        table += words(20, len(raw), 0x40, 1, 0) + raw
    return table + words(20, 0, 0x4000, 1, 0)


if __name__ == "__main__":
    body = chunk(0x20, [s("scene")] + [f(0)] * 4 + [0] * 5)
    body += triangle("base") + triangle("base_lod_50")
    data = body + string_table() + chunk(0x400000)
    if len(sys.argv) > 2:
        data = data[: int(sys.argv[2])]
    with open(sys.argv[1], "wb") as out:
        out.write(data)
