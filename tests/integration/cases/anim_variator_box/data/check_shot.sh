#!/usr/bin/env bash
# check_shot.sh: one screenshot; along row 110 the box is 20 white pixels
# from 140, the 20 ticks of 7 pixels up to the frame the feed pressed
# print-screen in (its tick runs before its picture), the background after.
set -u
n=$(ls screenshots/yorv_*.bmp 2>/dev/null | wc -l)
[ "$n" = 1 ] || { echo "FAILED: $n screenshots"; exit 0; }
f=$(ls screenshots/yorv_*.bmp)
left=-1
for x in $(seq 0 400); do
  [ "$(bash pixel_probe.sh "$f" "$x" 110)" = "255 255 255" ] && { left=$x; break; }
done
[ "$left" -ge 0 ] || { echo "FAILED: no box on row 110"; exit 0; }
steps=$((left / 7))
[ $((left % 7)) = 0 ] && [ "$steps" = 20 ] || { echo "FAILED: box at $left"; exit 0; }
last=$(bash pixel_probe.sh "$f" $((left + 19)) 110)
after=$(bash pixel_probe.sh "$f" $((left + 20)) 110)
back=$(bash pixel_probe.sh "$f" 1000 700)
[ "$last" = "255 255 255" ] && [ "$after" = "$back" ] || { echo "FAILED: box end $last, after it $after"; exit 0; }
echo "ok box at $left after $steps ticks"
