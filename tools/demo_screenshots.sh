#!/usr/bin/env bash
# Takes the demo's README screenshots headless from the real program:
#   bash tools/demo_screenshots.sh [BUILD_DIR] [OUT_DIR]
# builds the demo's data in BUILD_DIR/shots (as tools/play.sh does), runs yorv
# offscreen at 1024 x 768 with a fed-in key sequence (the flight after the
# opening; T selects an enemy, SPACE fires, F1 shows the key help), presses
# print-screen at fixed frames and writes the shots as small PNGs into OUT_DIR
# (default data/demo/screenshots). Needs yorv, yorv-setup, yorv-worldgen and
# yorv-clipgen built in BUILD_DIR (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
BUILD=$(cd "${1:-build}" && pwd)
OUT=${2:-data/demo/screenshots}
mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)
RUN="$BUILD/shots"
rm -rf "$RUN"
mkdir -p "$RUN"
cp -r data/demo/. "$RUN/"
python3 tools/make_demo_data.py "$RUN" >/dev/null
cp "$BUILD/app/yorv" "$RUN/yorv"
"$BUILD/tools/yorv-worldgen" "$RUN" demo
"$BUILD/tools/yorv-clipgen" "$RUN/cinematics/intro.avi" 64 48 10 081830:10 106070:10 c0e0ff:5
cd "$RUN"
"$BUILD/tools/yorv-setup" --windowed --width 1024 --height 768 >/dev/null
# Frames of 33 ms: the opening plays out, ESC skips the intro clip, W takes the
# ship and opens the throttle, T selects an enemy, SPACE fires, F1 shows the
# key help; key 183 is print-screen.
cat >feed.txt <<'FEED'
800 key 1 down
801 key 1 up
900 key 17 down
960 key 17 up
1000 key 20 down
1001 key 20 up
1150 key 183 down
1151 key 183 up
1300 key 57 down
1340 key 183 down
1341 key 183 up
1360 key 57 up
1500 key 59 down
1501 key 59 up
1510 key 183 down
1511 key 183 up
FEED
rm -rf screenshots
SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy YORV_FIXED_FRAME_MS=33 YORV_INPUT_FEED=feed.txt \
  timeout -s INT 120 ./yorv >shots.log 2>&1 &
game=$!
while [ "$(ls screenshots/yorv_*.bmp 2>/dev/null | wc -l)" -lt 3 ] && kill -0 $game 2>/dev/null; do sleep 1; done
sleep 1
kill $game 2>/dev/null || true
wait $game 2>/dev/null || true
python3 - "$OUT" screenshots/yorv_*.bmp <<'PY'
# Each BMP (24 or 32 bits, bottom-up) halved to 512 x 384 and written as an
# 8-bit-per-channel PNG, so a shot stays well under 150 KB.
import struct, sys, zlib
out, names = sys.argv[1], sorted(sys.argv[2:])
for n, path in enumerate(names, 1):
    data = open(path, "rb").read()
    off, w, h, bpp = struct.unpack_from("<I", data, 10)[0], *struct.unpack_from("<iiH", data, 18)[:2], struct.unpack_from("<H", data, 28)[0]
    step, row = bpp // 8, ((w * bpp // 8) + 3) & ~3
    flip = h > 0
    h = abs(h)
    def px(x, y):
        yy = h - 1 - y if flip else y
        i = off + yy * row + x * step
        return data[i + 2], data[i + 1], data[i]
    raw = bytearray()
    for y in range(0, h - 1, 2):
        raw.append(0)
        for x in range(0, w - 1, 2):
            a, b, c, d = px(x, y), px(x + 1, y), px(x, y + 1), px(x + 1, y + 1)
            raw += bytes((a[k] + b[k] + c[k] + d[k] + 2) // 4 for k in range(3))
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w // 2, h // 2, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    name = f"{out}/demo_{n}.png"
    open(name, "wb").write(png)
    print(name, len(png), "bytes")
PY
