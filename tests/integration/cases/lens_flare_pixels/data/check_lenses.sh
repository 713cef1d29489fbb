#!/usr/bin/env bash
# check_lenses.sh: the four screenshots (320 x 240, oldest first) of the run.
# A lens of RelativePos r sits at p + (c - p) x 2 r (3 - 1.5 cos A), p the
# sun's projected point (field of view 75, the picture mirrored), c the
# centre and A the angle between the view (+X) and the sun; each is a
# bright disc on the blue sky.
set -u
mapfile -t shots < <(ls -tr screenshots/*.bmp 2>/dev/null)
[ "${#shots[@]}" -eq 4 ] || { echo "FAILED ${#shots[@]} screenshots"; exit 1; }
# lens EYE_Y EYE_Z R: the lens's pixel for an eye at (0, EYE_Y, EYE_Z).
lens() {
  awk -v ey="$1" -v ez="$2" -v r="$3" 'BEGIN {
    rx = 5000; ry = 2000 - ey; rz = 1000 - ez
    ys = 1 / (sin(37.5 * 3.14159265 / 180) / cos(37.5 * 3.14159265 / 180)); xs = -ys * 0.75
    px = (xs * ry / rx + 1) * 160; py = (1 - ys * rz / rx) * 120
    k = 2 * r * (3 - 1.5 * rx / sqrt(rx * rx + ry * ry + rz * rz))
    printf "%d %d\n", px + (160 - px) * k + 0.5, py + (120 - py) * k + 0.5 }'
}
red() { local r g b; read -r r g b < <(bash ./pixel_probe.sh "$1" $2) || { echo -1; return; }; echo "$2: $r $g $b" >&2; echo "$r"; }
sky=20 full=150
# Before the move: every lens in, bright, and sky beside the line.
for r in 0 0.5 0.8; do
  v=$(red "${shots[1]}" "$(lens 0 0 $r)")
  [ "$v" -gt $full ] && echo "ok lens $r in" || echo "FAILED lens $r in: $v"
done
read -r x0 y0 < <(lens 0 0 0)
read -r x1 y1 < <(lens 0 0 0.5)
mx=$(( (x0 + x1) / 2 )) my=$(( (y0 + y1) / 2 ))
for off in "0 25" "0 -25"; do
  read -r dx dy <<<"$off"
  v=$(red "${shots[1]}" "$((mx + dx)) $((my + dy))")
  [ "$v" -lt $sky ] && echo "ok sky beside the line" || echo "FAILED sky beside the line: $v"
done
# 200 ms after the flare was made: on its way in, dimmer than when in.
in0=$(red "${shots[1]}" "$x0 $y0") in1=$(red "${shots[1]}" "$x1 $y1")
v=$(red "${shots[0]}" "$x0 $y0")
[ "$v" -gt $sky ] && [ "$v" -lt $((in0 - 20)) ] && echo "ok fading in" || echo "FAILED fading in: $v of $in0"
# The sun above the top edge: the lens of 0.5 now low in the picture, fading
# out, and gone 400 ms after the move; its place before the move is sky.
read -r x2 y2 < <(lens 2000 -3000 0.5)
v=$(red "${shots[2]}" "$x2 $y2")
[ "$v" -gt $sky ] && [ "$v" -lt $((in1 - 20)) ] && echo "ok fading out" || echo "FAILED fading out: $v of $in1"
v=$(red "${shots[3]}" "$x2 $y2")
[ "$v" -lt $sky ] && echo "ok gone" || echo "FAILED gone: $v"
v=$(red "${shots[3]}" "$x0 $y0")
[ "$v" -lt $sky ] && echo "ok old place empty" || echo "FAILED old place empty: $v"
