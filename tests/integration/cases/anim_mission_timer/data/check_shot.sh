#!/usr/bin/env bash
# check_shot.sh: one screenshot; bright pixels (text) lie only inside the
# timer's line, left 15 to 115, top 400 to 420, and there are some.
set -u
n=$(ls screenshots/yorv_*.bmp 2>/dev/null | wc -l)
[ "$n" = 1 ] || { echo "FAILED: $n screenshots"; exit 0; }
f=$(ls screenshots/yorv_*.bmp)
u32() { od -An -tu4 -j"$2" -N4 "$1" | tr -d ' '; }
off=$(u32 "$f" 10) w=$(u32 "$f" 18) h=$(u32 "$f" 22)
od -An -v -tu1 -j"$off" "$f" | awk -v w="$w" -v h="$h" '
  { for (i = 1; i <= NF; i++) px[n++] = $i }
  END {
    row = int((w * 3 + 3) / 4) * 4; inside = 0; outside = 0
    for (y = 0; y < h; y++) for (x = 0; x < w; x++) {
      at = (h - 1 - y) * row + 3 * x
      if (px[at] + px[at + 1] + px[at + 2] < 600) continue
      if (x >= 15 && x < 115 && y >= 400 && y < 420) inside++
      else { outside++; if (outside == 1) first = x "," y }
    }
    if (inside > 0 && outside == 0) print "ok " inside " text pixels"
    else print "FAILED: " inside " inside, " outside " outside (first at " first ")"
  }'
