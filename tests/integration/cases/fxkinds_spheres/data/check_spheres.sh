#!/usr/bin/env bash
# check_spheres.sh: one screenshot (320 x 240). The eye at the gate looks
# along +x with a vertical field of 70 degrees (171 pixels to a unit at
# depth 1); the ship at the station (40, 10, 0) is drawn as its collision
# hull, and its whole-ship debug sphere (radius sqrt(6) x 5 = 12.25, seen
# from 41.2) covers it: a disc centred at (117, 120) of radius
# 171 x 12.25 / 39.4 = 53 (52 at the flat sides of the 16-sided model).
# Lit grey 5 inside that radius on all four sides, sky 5 outside.
set -u
n=$(ls screenshots/yorv_*.bmp 2>/dev/null | wc -l)
[ "$n" = 1 ] || { echo "FAILED: $n screenshots"; exit 0; }
f=$(ls screenshots/yorv_*.bmp)
cx=117 cy=120 r=52
sphere() { local r g b; read -r r g b <<<"$1"; [ "$r" -gt 120 ] && [ $((r - g)) -lt 20 ] && [ $((g - r)) -lt 20 ] &&
  [ $((r - b)) -lt 20 ] && [ $((b - r)) -lt 20 ]; }
sky() { local r g b; read -r r g b <<<"$1"; [ "$r" -lt 90 ] && [ "$g" -lt 90 ]; }
bad=0
for d in "0 0" "$((r - 5)) 0" "-$((r - 5)) 0" "0 $((r - 5))" "0 -$((r - 5))"; do
  read -r dx dy <<<"$d"
  p=$(bash pixel_probe.sh "$f" $((cx + dx)) $((cy + dy)))
  sphere "$p" || { echo "FAILED: no sphere at $dx $dy from the centre: $p"; bad=1; }
done
for d in "$((r + 5)) 0" "-$((r + 5)) 0" "0 $((r + 5))" "0 -$((r + 5))"; do
  read -r dx dy <<<"$d"
  p=$(bash pixel_probe.sh "$f" $((cx + dx)) $((cy + dy)))
  sky "$p" || { echo "FAILED: no sky at $dx $dy from the centre: $p"; bad=1; }
done
[ $bad -eq 0 ] && echo "ok sphere at its radius"
