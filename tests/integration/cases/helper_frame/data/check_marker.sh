#!/usr/bin/env bash
# check_marker.sh SCALE: the two screenshots at SCALE pixels an interface
# unit. First shot: the marker stands at the screen centre (tree dump; the
# chase camera sits a little above the ship, so within a few units) and
# the centre is green, the frame reaching 15 units each side; the radar's
# centre is green. Second shot: the centre is blue.
set -u
s=$1
shots=($(ls screenshots/yorv_*.bmp 2>/dev/null))
[ "${#shots[@]}" = 2 ] || { echo "FAILED: ${#shots[@]} screenshots"; exit 0; }
dump=$(ls DesktopTree_ALL_*.txt 2>/dev/null | head -1)
[ -n "$dump" ] || { echo "FAILED: no tree dump"; exit 0; }
px() { bash pixel_probe.sh "$1" $(( $2 * s )) $(( $3 * s )); }
place() { awk -v m="->ahead(TESHelper)" 'index($0, m) { on = 1 } on && /Left=/ { sub(/.*Left=/, ""); sub(/;.*/, ""); l = $0 }
  on && /Top=/ { sub(/.*Top=/, ""); sub(/;.*/, ""); print l, $0; exit }' "$dump"; }
read -r l t < <(place)
[ "${l:-x}" -ge 505 ] 2>/dev/null && [ "$l" -le 517 ] && [ "$t" -ge 377 ] && [ "$t" -le 395 ] ||
  { echo "FAILED: marker at ${l:-?} ${t:-?}"; exit 0; }
[ "$(px "${shots[0]}" "$l" "$t")" = "0 255 0" ] || { echo "FAILED: frame $(px "${shots[0]}" "$l" "$t")"; exit 0; }
[ "$(px "${shots[0]}" $((l + 13)) $((t - 13)))" = "0 255 0" ] || { echo "FAILED: frame corner"; exit 0; }
[ "$(px "${shots[0]}" 512 660)" = "0 255 0" ] || { echo "FAILED: radar mark $(px "${shots[0]}" 512 660)"; exit 0; }
[ "$(px "${shots[1]}" "$l" "$t")" = "0 0 255" ] || { echo "FAILED: active frame $(px "${shots[1]}" "$l" "$t")"; exit 0; }
[ "$(px "${shots[1]}" $((l + 18)) $((t - 18)))" = "0 0 255" ] || { echo "FAILED: active frame corner"; exit 0; }
echo ok
