#!/usr/bin/env bash
# check_sky.sh: the last captured frame shows the star field: pixels brighter
# than the background (red 13, green 26, blue 38) on its left and its right
# half. Prints "ok stars on both halves of the sky".
set -u
f=$(ls capture0/*/*.bmp 2>/dev/null | sort | tail -1)
[ -n "$f" ] || { echo "no frame captured"; exit 1; }
u32() { od -An -tu4 -j"$2" -N4 "$1" | tr -d ' '; }
w=$(u32 "$f" 18) h=$(u32 "$f" 22)
row=$(( (w * 3 + 3) / 4 * 4 ))
tail -c +55 "$f" | od -An -v -tu1 -w"$row" | awk -v w="$w" '
  { for (x = 0; x < w; x++) {
      b = $(x * 3 + 1); g = $(x * 3 + 2); r = $(x * 3 + 3)
      if (r + g + b > 13 + 26 + 38 + 30) { if (x < w / 2) left++; else right++ }
    } }
  END {
    printf "bright pixels: left %d, right %d\n", left, right
    if (left > 0 && right > 0) print "ok stars on both halves of the sky"
  }'
