#!/usr/bin/env bash
# check_shot.sh: the first screenshot shows EnemyShipInfo's magenta at the
# target panel and no cyan face; the second the cyan face and no magenta.
set -u
shots=($(ls screenshots/yorv_*.bmp 2>/dev/null))
[ "${#shots[@]}" = 2 ] || { echo "FAILED: ${#shots[@]} screenshots"; exit 0; }
info=$(bash pixel_probe.sh "${shots[0]}" 750 525)
face=$(bash pixel_probe.sh "${shots[0]}" 750 585)
[ "$info" = "255 0 255" ] && [ "$face" != "0 255 255" ] || { echo "FAILED: with the target $info / $face"; exit 0; }
info=$(bash pixel_probe.sh "${shots[1]}" 750 525)
face=$(bash pixel_probe.sh "${shots[1]}" 750 585)
[ "$info" != "255 0 255" ] && [ "$face" = "0 255 255" ] || { echo "FAILED: without a target $info / $face"; exit 0; }
echo ok
