#!/usr/bin/env bash
# pixel_probe.sh FILE X Y: prints "R G B" of pixel (X, Y), row 0 at the top,
# of an uncompressed 24-bit bitmap (rows stored bottom first, each padded to
# four bytes). Exit 1 with a message when FILE is no such bitmap or the
# pixel lies outside it.
set -u
f=$1 x=$2 y=$3
u32() { od -An -tu4 -j"$2" -N4 "$1" | tr -d ' '; }
u16() { od -An -tu2 -j"$2" -N2 "$1" | tr -d ' '; }
[ -f "$f" ] && [ "$(head -c 2 "$f")" = BM ] || { echo "not a bitmap: $f" >&2; exit 1; }
[ "$(u16 "$f" 28)" = 24 ] && [ "$(u32 "$f" 30)" = 0 ] || { echo "not 24-bit uncompressed: $f" >&2; exit 1; }
off=$(u32 "$f" 10) w=$(u32 "$f" 18) h=$(u32 "$f" 22)
if [ "$x" -lt 0 ] || [ "$y" -lt 0 ] || [ "$x" -ge "$w" ] || [ "$y" -ge "$h" ]; then
  echo "pixel $x,$y outside $w x $h" >&2; exit 1
fi
row=$(( (w * 3 + 3) / 4 * 4 ))
at=$(( off + (h - 1 - y) * row + 3 * x ))
read -r b g r < <(od -An -tu1 -j"$at" -N3 "$f")
[ -n "${r:-}" ] || { echo "truncated: $f" >&2; exit 1; }
echo "$r $g $b"
