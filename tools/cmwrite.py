"""Helpers for writing CM model files: the string table, words, floats,
chunks, matrices, geometry objects and sphere records. The tools and the
integration cases' generators import it (the cases find a copy beside
their own scripts)."""
import struct

strings = [""]


def s(text):
    """The index of text in the string table, added on first use."""
    if text not in strings:
        strings.append(text)
    return strings.index(text)


def words(*ws):
    return b"".join(struct.pack("<I", w & 0xFFFFFFFF) for w in ws)


def f(x):
    """A float as its 32-bit word."""
    return struct.unpack("<I", struct.pack("<f", x))[0]


def chunk(kind, fields=(), data=b""):
    return words(20 + 4 * len(fields), len(data), kind, 1, 0) + words(*fields) + data


def matrix(x=0.0, y=0.0, z=0.0):
    """An identity rotation moved to (x, y, z)."""
    return [f(1), f(0), f(0), f(0), f(1), f(0), f(0), f(0), f(1), f(x), f(y), f(z)]


def scene(name):
    return chunk(0x20, [s(name)] + [f(0)] * 4 + [0] * 5)


def geometry(name, verts, lo, hi, material=None, normals=None, at=(0.0, 0.0, 0.0), uvs=None, diffuse_map=None):
    """An object of the vertices (normals +z unless given, one a vertex) in
    order, bounded by lo, hi, its matrix a move to at. Only faces in a
    material group are drawn: with material (its name) the triangles get one,
    else the object draws nothing. uvs gives each vertex its texture place
    (else 0, 0); a diffuse_map names the group's texture, without which the
    renderer draws the group in the "checker" material whatever its name."""
    vectors = [f(0)] * 3 + [f(v) for v in lo] + [f(v) for v in hi] + [f(0)] * 6
    out = chunk(0x4, [s(name), s("")] + vectors + matrix(*at) + [0, 0, 0, 0])
    normals = normals or [(0, 0, 1)] * len(verts)
    uvs = uvs or [(0, 0)] * len(verts)
    vdata = b"".join(words(f(x), f(y), f(z), f(a), f(b), f(c), f(u), f(v))
                     for (x, y, z), (a, b, c), (u, v) in zip(verts, normals, uvs))
    out += chunk(0x10, [len(verts), 32], vdata)
    indices = words(*range(len(verts)))
    out += chunk(0x80, [len(verts), 0], indices)
    if material is not None:
        # The group's header: name, a second name, value, three colours and
        # the three map name pairs, all unset.
        header = [s(material)] + [0] * 44
        if diffuse_map:
            # The map's two names, 80 bytes into the chunk.
            header[15] = header[16] = s(diffuse_map)
        out += chunk(0x1, header)
        out += chunk(0x80, [len(verts), 0], indices) + chunk(0x2)
    return out + chunk(0x8)


def sphere(name, c, r):
    return chunk(0x800000, [s(name), s(""), f(c[0]), f(c[1]), f(c[2]), f(r)] + matrix(*c))


def string_table():
    table = words(20, 0, 0x2000, 1, 0)
    for text in strings:
        raw = text.encode() + b"\0"
        table += words(20, len(raw), 0x40, 1, 0) + raw
    return table + words(20, 0, 0x4000, 1, 0)


def model_bytes(body):
    """The whole file: the body, the string table, the end chunk."""
    return body + string_table() + chunk(0x400000)
