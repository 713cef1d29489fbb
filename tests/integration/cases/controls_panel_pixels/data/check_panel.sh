#!/usr/bin/env bash
# check_panel.sh: the three print-screen frames of the gun panel, at any
# size (the interface's 1024 x 768 scaled to the frame). The places are
# those of Scripts/pilot.lua: left 624, top 612 + 28 n, 150 x 24, the bar
# 4 high at 20 down; the styles 30C050 (on) and 606060 (off), the bar FFC040.
set -u
shots=($(ls screenshots/yorv_*.bmp 2>/dev/null | sort))
[ "${#shots[@]}" = 3 ] || { echo "FAILED: ${#shots[@]} screenshots"; exit 0; }
w=$(od -An -tu4 -j18 -N4 "${shots[0]}" | tr -d ' ')
px() { bash pixel_probe.sh "$1" $(( $2 * w / 1024 )) $(( $3 * w / 1024 )); }
place_y() { echo $(( 612 + 28 * $1 + 8 )); }
on="48 192 80" off="96 96 96"
g0=$(px "${shots[0]}" 764 "$(place_y 3)") g1=$(px "${shots[0]}" 764 "$(place_y 4)")
[ "$g0" = "$on" ] && [ "$g1" = "$on" ] && echo "ok two guns on at the lowest places" ||
  echo "FAILED: the lowest places $g0 / $g1"
above=$(px "${shots[0]}" 764 "$(place_y 2)")
[ "$above" != "$on" ] && [ "$above" != "$off" ] && echo "ok nothing at the place above" ||
  echo "FAILED: the place above $above"
# Half of 150 lit: a pixel inside the lit half, and the scene just past it.
bar_y=$(( 612 + 28 * 3 + 22 ))
read -r lr lg lb <<<"$(px "${shots[1]}" 644 $bar_y)"
read -r ur ug ub <<<"$(px "${shots[1]}" 724 $bar_y)"
# Two pixels within 4 a channel (the scene under the bar shades a little).
close() {
  local a=($1) b=($2) i
  for i in 0 1 2; do local d=$(( a[i] - b[i] )); [ ${d#-} -le 4 ] || return 1; done
}
near() { local d=$(( $1 - ($2 + $3) / 2 )); [ ${d#-} -le 12 ]; }
# The lit end lies at 624 + 75: lit at 689, the scene again at 709.
end_in=$(px "${shots[1]}" 689 $bar_y) end_out=$(px "${shots[1]}" 709 $bar_y)
if near "$lr" 255 "$ur" && near "$lg" 192 "$ug" && near "$lb" 64 "$ub" && close "$end_in" "$lr $lg $lb" &&
  close "$end_out" "$ur $ug $ub"; then
  echo "ok the reload bar lit over half its width as a half blend"
else
  echo "FAILED: the bar $lr $lg $lb over $ur $ug $ub, its end $end_in / $end_out"
fi
g1=$(px "${shots[2]}" 764 "$(place_y 4)")
[ "$g1" = "$off" ] && echo "ok the switched-off gun in the off style" || echo "FAILED: Gun_1 after the switch $g1"
