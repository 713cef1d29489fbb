#!/usr/bin/env bash
# check_sky.sh: the last captured frame shows the demo's sky: most pixels are
# the dark blue of the sky dome (blue well above red), and white stars (red
# nearly as strong as blue, and bright) stand on its left and its right half.
# Prints "ok the sky and stars on both halves of it".
set -u
f=$(ls capture0/*/*.bmp 2>/dev/null | sort | tail -1)
[ -n "$f" ] || { echo "no frame captured"; exit 1; }
u32() { od -An -tu4 -j"$2" -N4 "$1" | tr -d ' '; }
w=$(u32 "$f" 18) h=$(u32 "$f" 22)
row=$(( (w * 3 + 3) / 4 * 4 ))
tail -c +55 "$f" | od -An -v -tu1 -w"$row" | awk -v w="$w" -v h="$h" '
  { for (x = 0; x < w; x++) {
      b = $(x * 3 + 1); g = $(x * 3 + 2); r = $(x * 3 + 3)
      if (b > r + 20) sky++
      else if (r > 90 && r + 40 > b) { if (x < w / 2) left++; else right++ }
    } }
  END {
    printf "sky pixels %d of %d; stars: left %d, right %d\n", sky, w * h, left, right
    if (sky > w * h / 2 && left > 0 && right > 0) print "ok the sky and stars on both halves of it"
  }'
