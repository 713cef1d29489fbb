"""The gun model of the rocket and mine runs: the plain gun with a barrel helper
"barrel" at its root and "barrel_out" one unit ahead, the line a rocket
leaves along. Usage: rocket_gun.py SOURCE_TOOLS_DIR OUT"""
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, sys.argv[1])
from make_ship import diamond  # noqa: E402
from cmwrite import chunk, f, matrix, model_bytes, s, scene  # noqa: E402

body = scene("gun") + diamond("cannon", 0.3, None) + chunk(0x8000)
for name, x in (("barrel", 0.0), ("barrel_out", 1.0)):
    body += chunk(0x800, [s(name), s(name + "_2"), f(x), f(0), f(0)] + matrix(x, 0, 0)) + chunk(0x1000)
body += chunk(0x10000)
with open(sys.argv[2], "wb") as out:
    out.write(model_bytes(body))
