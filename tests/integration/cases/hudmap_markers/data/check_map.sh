#!/usr/bin/env bash
# check_map.sh SCALE: the screenshot at SCALE pixels an interface unit, the
# map 300 x 300 at (100, 100) filled black: the enemy's yellow 8 x 8 icon
# at map (0, 100), the red 6 x 6 plain mark at map (50, 20), black between.
# The first dump lists the object mark at Left 0, Top 100 and the plain one;
# the second only the plain one.
set -u
s=$1
shot=$(ls screenshots/yorv_*.bmp 2>/dev/null | head -1)
[ -n "$shot" ] || { echo "FAILED: no screenshot"; exit 0; }
px() { bash pixel_probe.sh "$shot" $(( (100 + $1) * s + s / 2 )) $(( (100 + $2) * s + s / 2 )); }
[ "$(px 4 104)" = "255 255 0" ] || { echo "FAILED: icon $(px 4 104)"; exit 0; }
[ "$(px 3 98)" = "0 0 0" ] || { echo "FAILED: above the icon $(px 3 98)"; exit 0; }
[ "$(px 53 23)" = "255 0 0" ] || { echo "FAILED: plain mark $(px 53 23)"; exit 0; }
[ "$(px 58 23)" = "0 0 0" ] || { echo "FAILED: beside the plain mark $(px 58 23)"; exit 0; }
first=$(ls DesktopTree_ALL_*.txt 2>/dev/null | head -1) second=$(ls DesktopTree_PAINT_*.txt 2>/dev/null | head -1)
[ -n "$first" ] && [ -n "$second" ] || { echo "FAILED: dumps"; exit 0; }
# The mark's entry up to its closing "})": Left 0 is the pattern's, so not written.
mark=$(awk '/Map->enemyMark\(MapLabel_ship\)/ { on = 1 } on { print } on && /\}\)/ { exit }' "$first" |
  grep -o 'Left=[0-9-]*\|Top=[0-9-]*' | tr '\n' ' ')
[ "$mark" = "Top=100 " ] || { echo "FAILED: dumped mark '$mark'"; exit 0; }
grep -q 'Map->base(MapLabel_base)' "$first" || { echo "FAILED: no plain mark in the first dump"; exit 0; }
grep -q 'enemyMark' "$second" && { echo "FAILED: the deleted mark dumped"; exit 0; }
grep -q 'Map->base(MapLabel_base)' "$second" || { echo "FAILED: no plain mark in the second dump"; exit 0; }
echo ok
