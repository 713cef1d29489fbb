"""The target of the splash run: the plain ship at eight times its size with
a helper "beside" off its flank on the side the rocket comes from, where a
small ship waits. Usage: splash_ship.py SOURCE_TOOLS_DIR OUT"""
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, sys.argv[1])
from make_ship import write_ship  # noqa: E402

write_ship(sys.argv[2], 8.0, helpers=(("nose", (32.0, 0, 0)), ("tail", (-32.0, 0, 0)), ("beside", (-8.0, -12.0, 0))))
