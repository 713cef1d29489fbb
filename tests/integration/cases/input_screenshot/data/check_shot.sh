#!/usr/bin/env bash
# check_shot.sh: one screenshot under screenshots/, red at the left
# quarter's centre and green at the right quarter's.
set -u
n=$(ls screenshots/yorv_*.bmp 2>/dev/null | wc -l)
[ "$n" = 1 ] || { echo "FAILED: $n screenshots"; exit 0; }
f=$(ls screenshots/yorv_*.bmp)
left=$(bash pixel_probe.sh "$f" 80 120)
right=$(bash pixel_probe.sh "$f" 240 120)
[ "$left" = "255 0 0" ] && [ "$right" = "0 255 0" ] && echo ok || echo "FAILED: left $left right $right"
