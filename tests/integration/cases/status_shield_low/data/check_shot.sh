#!/usr/bin/env bash
# check_shot.sh K: the screenshot at K pixels a unit (1 at 1024 x 768): sp_bar
# red over its first 10 columns and blue after; point_Speed's band of 4 rows
# at its row 100 (image quads land a pixel lower: screen rows 201..204);
# bar_Speed lit from the row its speed gives (within 2).
set -u
k=$1
f=$(ls screenshots/yorv_*.bmp 2>/dev/null | tail -1)
[ -n "$f" ] || { echo "FAILED: no screenshot"; exit 0; }
px() { bash pixel_probe.sh "$f" $(( $1 * k + k / 2 )) $(( $2 * k + k / 2 )); }
fail() { echo "FAILED: $*"; exit 0; }
[ "$(px 105 110)" = "255 0 0" ] || fail "Bar_1 at 105 is $(px 105 110)"
[ "$(px 109 110)" = "255 0 0" ] || fail "Bar_1 at 109 is $(px 109 110)"
[ "$(px 111 110)" = "0 0 255" ] || fail "Bar_2 at 111 is $(px 111 110)"
[ "$(px 290 110)" = "0 0 255" ] || fail "Bar_2 at 290 is $(px 290 110)"
[ "$(px 410 201)" = "0 255 0" ] || fail "band top $(px 410 201)"
[ "$(px 410 203)" = "0 255 0" ] || fail "band bottom $(px 410 203)"
[ "$(px 410 199)" != "0 255 0" ] || fail "band above"
[ "$(px 410 206)" != "0 255 0" ] || fail "band below"
read -r _ s _ m < <(grep '^speed ' stdout.txt)
start=$(awk -v s="$s" -v m="$m" 'BEGIN { v = (m > 0) ? s / m : 0; if (v > 1) v = 1; printf "%d", (1 - v) * 200 }')
if [ "$start" -le 197 ]; then
  [ "$(px 450 $((100 + start + 2)))" = "255 255 0" ] || fail "bar_Speed not lit below row $start"
fi
if [ "$start" -ge 2 ]; then
  [ "$(px 450 $((100 + start - 2)))" != "255 255 0" ] || fail "bar_Speed lit above row $start"
fi
echo ok
