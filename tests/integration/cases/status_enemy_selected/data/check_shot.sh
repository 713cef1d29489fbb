#!/usr/bin/env bash
# check_shot.sh K: at K pixels a unit (1 at 1024 x 768), the first
# screenshot shows EnemyShipInfo's magenta at the target panel and no cyan
# face; the second the cyan face and no magenta.
set -u
k=${1:-1}
px() { bash pixel_probe.sh "$1" $(( $2 * k + k / 2 )) $(( $3 * k + k / 2 )); }
shots=($(ls screenshots/yorv_*.bmp 2>/dev/null))
[ "${#shots[@]}" = 2 ] || { echo "FAILED: ${#shots[@]} screenshots"; exit 0; }
info=$(px "${shots[0]}" 750 525)
face=$(px "${shots[0]}" 750 585)
[ "$info" = "255 0 255" ] && [ "$face" != "0 255 255" ] || { echo "FAILED: with the target $info / $face"; exit 0; }
info=$(px "${shots[1]}" 750 525)
face=$(px "${shots[1]}" 750 585)
[ "$info" != "255 0 255" ] && [ "$face" = "0 255 255" ] || { echo "FAILED: without a target $info / $face"; exit 0; }
echo ok
