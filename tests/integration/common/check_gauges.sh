#!/usr/bin/env bash
# check_gauges.sh SCALE: two screenshots of the gauges run at SCALE times
# the interface screen. In the first, row 610 of the bar (left 100, width
# 200, value 0.6) is red up to trunc(200 x 0.6) and blue after, and the lamp
# at (400, 600) is green; in the second the lamp has gone out and its back
# panel shows.
set -u
s=$1
shots=($(ls screenshots/yorv_*.bmp 2>/dev/null))
[ "${#shots[@]}" = 2 ] || { echo "FAILED: ${#shots[@]} screenshots"; exit 0; }
px() { bash pixel_probe.sh "$1" "$2" "$3"; }
y=$((610 * s))
split=$(((100 + 120) * s))
for x in $((100 * s)) $((split - 1)); do
  got=$(px "${shots[0]}" "$x" "$y")
  [ "$got" = "255 0 0" ] || { echo "FAILED: bar at $x shows $got, not red"; exit 0; }
done
for x in $split $((300 * s - 1)); do
  got=$(px "${shots[0]}" "$x" "$y")
  [ "$got" = "0 0 255" ] || { echo "FAILED: bar at $x shows $got, not blue"; exit 0; }
done
lamp=$(px "${shots[0]}" $((420 * s)) "$y")
[ "$lamp" = "0 255 0" ] || { echo "FAILED: lit lamp shows $lamp"; exit 0; }
out=$(px "${shots[1]}" $((420 * s)) "$y")
[ "$out" = "32 32 32" ] || { echo "FAILED: lamp gone out shows $out"; exit 0; }
echo "ok bar split at $split, lamp lit then out"
