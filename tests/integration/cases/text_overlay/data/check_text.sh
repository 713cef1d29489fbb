#!/usr/bin/env bash
# check_text.sh WIDTH HEIGHT ROWS: in every captured 24-bit frame under
# capture0/, pixels other than the background (red 13, green 26, blue 38)
# lie only in the top ROWS rows, and some do. Prints "ok N frames".
set -u
w=$1 h=$2 rows=$3
row=$(( (w * 3 + 3) / 4 * 4 ))
n=0 bad=0
for f in capture0/*/*.bmp; do
  [ -f "$f" ] || continue
  n=$((n + 1))
  # Bottom-up rows: the file's last ROWS rows are the screen's top ones.
  out=$(tail -c +55 "$f" | od -An -v -tu1 -w"$row" | awk -v w="$w" -v h="$h" -v rows="$rows" '
    { y = h - NR; lit = 0
      for (x = 0; x < w; x++) if ($(3*x+1) != 38 || $(3*x+2) != 26 || $(3*x+3) != 13) lit++
      if (lit && y >= rows) outside += lit
      if (lit && y < rows) inside += lit }
    END { printf "%d %d\n", inside, outside }')
  read -r inside outside <<<"$out"
  if [ "$outside" != 0 ] || [ "$inside" = 0 ]; then echo "$f: $inside lit in the overlay rows, $outside outside"; bad=$((bad + 1)); fi
done
if [ $n -gt 0 ] && [ $bad -eq 0 ]; then echo "ok $n frames"; else echo "FAILED: $n frames, $bad bad"; fi
