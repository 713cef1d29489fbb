#!/usr/bin/env bash
# check_shot.sh: one screenshot under screenshots/, the ship's grey where
# the station lies on screen (left of the centre), dark sky at the right.
set -u
n=$(ls screenshots/yorv_*.bmp 2>/dev/null | wc -l)
[ "$n" = 1 ] || { echo "FAILED: $n screenshots"; exit 0; }
f=$(ls screenshots/yorv_*.bmp)
grey() { read -r r g b <<<"$1"; [ "$r" -gt 90 ] && [ "$g" -gt 90 ] && [ "$b" -gt 90 ] &&
  [ $((r - g)) -lt 30 ] && [ $((g - r)) -lt 30 ] && [ $((b - r)) -lt 30 ] && [ $((r - b)) -lt 30 ]; }
for at in "120 120" "116 118" "124 122"; do
  p=$(bash pixel_probe.sh "$f" $at)
  grey "$p" || { echo "FAILED: no ship at $at: $p"; exit 0; }
done
p=$(bash pixel_probe.sh "$f" 280 120)
read -r r g b <<<"$p"
[ "$r" -lt 90 ] && echo ok || echo "FAILED: sky at 280 120: $p"
