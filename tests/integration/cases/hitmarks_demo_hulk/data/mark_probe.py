# mark_probe.py: of the two screenshots (screenshots/yorv_*.bmp, in name
# order), the first has no warm pixel (red 240 or more, 50 above blue) in
# the part of the hull the shots strike, the second at least four: the
# marks, cooled to red, on the grey hull. Prints "ok", else what failed.
import glob
import struct

shots = sorted(glob.glob("screenshots/yorv_*.bmp"))
if len(shots) != 2:
    print("FAILED: %d screenshots, 2 expected" % len(shots))
    raise SystemExit


def warm(path):
    d = open(path, "rb").read()
    off, w, h = struct.unpack_from("<I", d, 10)[0], *struct.unpack_from("<ii", d, 18)
    row = (w * 3 + 3) // 4 * 4
    n = 0
    for y in range(125, 165):
        for x in range(135, 185):
            o = off + (h - 1 - y) * row + 3 * x
            b, r = d[o], d[o + 2]
            n += r >= 240 and r >= b + 50
    return n


before, after = warm(shots[0]), warm(shots[1])
print("ok" if before == 0 and after >= 4 else "FAILED: warm pixels before %d, after %d" % (before, after))
