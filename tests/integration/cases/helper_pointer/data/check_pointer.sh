#!/usr/bin/env bash
# check_pointer.sh SCALE: the marker "behind" lies on the ellipse (within
# rounding) and its place is yellow in the shot; "right" shows green.
set -u
s=$1
shots=($(ls screenshots/yorv_*.bmp 2>/dev/null))
[ "${#shots[@]}" = 1 ] || { echo "FAILED: ${#shots[@]} screenshots"; exit 0; }
dump=$(ls DesktopTree_ALL_*.txt 2>/dev/null | head -1)
[ -n "$dump" ] || { echo "FAILED: no tree dump"; exit 0; }
px() { bash pixel_probe.sh "$1" $(( $2 * s )) $(( $3 * s )); }
place() { awk -v m="->$1(TESHelper)" 'index($0, m) { on = 1 } on && /Left=/ { sub(/.*Left=/, ""); sub(/;.*/, ""); l = $0 }
  on && /Top=/ { sub(/.*Top=/, ""); sub(/;.*/, ""); print l, $0; exit }' "$dump"; }
read -r bl bt < <(place behind)
read -r rl rt < <(place right)
awk -v x="${bl:-0}" -v y="${bt:-0}" 'BEGIN { e = ((x - 511) / 200) ^ 2 + ((y - 383) / 150) ^ 2; exit !(e > 0.97 && e < 1.03) }' ||
  { echo "FAILED: behind at ${bl:-?} ${bt:-?}, off the ellipse"; exit 0; }
[ "$(px "${shots[0]}" "$bl" "$bt")" = "255 255 0" ] || { echo "FAILED: pointer $(px "${shots[0]}" "$bl" "$bt")"; exit 0; }
[ "$(px "${shots[0]}" "$rl" "$rt")" = "0 255 0" ] || { echo "FAILED: right frame $(px "${shots[0]}" "$rl" "$rt")"; exit 0; }
echo ok
