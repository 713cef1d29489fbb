#!/usr/bin/env bash
# check_radar.sh SCALE: the two screenshots at SCALE pixels an interface
# unit, the radar panel 200 x 200 at (412, 560) filled black.
# First shot: the radar's centre is green over IMAGESIZE 15 (black just
# outside); the markers "right" and "left" (places from the tree dump) lie
# right and left of the centre, each green at its place.
# Second shot: the centre is the back colour FF0000 at alpha 0x80 over
# black (128 0 0, within 2) over BACKIMAGESIZE 7, black just outside.
set -u
s=$1
shots=($(ls screenshots/yorv_*.bmp 2>/dev/null))
[ "${#shots[@]}" = 2 ] || { echo "FAILED: ${#shots[@]} screenshots"; exit 0; }
dump=$(ls DesktopTree_ALL_*.txt 2>/dev/null | head -1)
[ -n "$dump" ] || { echo "FAILED: no tree dump"; exit 0; }
px() { bash pixel_probe.sh "$1" "$2" "$3"; }
# Left and Top of a marker in the dump.
place() { awk -v m="RadarMarker_$1(" 'index($0, m) { on = 1 } on && /Left=/ { sub(/.*Left=/, ""); sub(/;.*/, ""); l = $0 }
  on && /Top=/ { sub(/.*Top=/, ""); sub(/;.*/, ""); print l, $0; exit }' "$dump"; }
at() { echo $(( (412 + $1) * s )) $(( (560 + $2) * s )); }
near() { awk -v a="$1" -v b="$2" 'BEGIN { split(a, x, " "); split(b, y, " ");
  for (i = 1; i <= 3; i++) { d = x[i] - y[i]; if (d < 0) d = -d; if (d > 2) exit 1 } }'; }
read -r al at_ < <(place ahead)
read -r rl rt < <(place right)
read -r ll lt < <(place left)
[ "$al $at_" = "100 101" ] || [ "$al $at_" = "100 100" ] || { echo "FAILED: ahead at $al $at_"; exit 0; }
[ "$rl" -gt 103 ] && [ "$ll" -lt 97 ] || { echo "FAILED: right at $rl, left at $ll"; exit 0; }
green="0 255 0" black="0 0 0"
[ "$(px "${shots[0]}" $(at 100 100))" = "$green" ] || { echo "FAILED: ahead $(px "${shots[0]}" $(at 100 100))"; exit 0; }
# IMAGESIZE 15: the square reaches 7 units each side of its place.
[ "$(px "${shots[0]}" $(at 100 $((at_ - 9))))" = "$black" ] || { echo "FAILED: above the ahead square"; exit 0; }
[ "$(px "${shots[0]}" $(at $rl $rt))" = "$green" ] || { echo "FAILED: right $(px "${shots[0]}" $(at $rl $rt))"; exit 0; }
[ "$(px "${shots[0]}" $(at $ll $lt))" = "$green" ] || { echo "FAILED: left $(px "${shots[0]}" $(at $ll $lt))"; exit 0; }
back=$(px "${shots[1]}" $(at 100 100))
near "$back" "128 0 0" || { echo "FAILED: behind $back"; exit 0; }
# BACKIMAGESIZE 7: 3 units each side.
for d in "-6 0" "6 0" "0 -6" "0 6"; do
  read -r dx dy <<<"$d"
  [ "$(px "${shots[1]}" $(at $((100 + dx)) $((100 + dy))))" = "$black" ] || { echo "FAILED: beside the back square ($d)"; exit 0; }
done
echo ok
