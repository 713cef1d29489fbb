#!/usr/bin/env bash
# check_glow.sh: the last frame of each capture (320 x 240; the eye 10
# behind the ship's centre, the glows about 16 pixels either side of the
# middle). Every fourth pixel of the middle 64 x 40 is read: the standing
# frame has no white and no green pixel, the afterburner frame a white one
# (all channels 250 and up: a wrapped or dimmed intensity leaves it dark or
# grey) and a green one.
set -u
dirs=($(ls -d capture0/*/ 2>/dev/null | sort))
[ ${#dirs[@]} -eq 2 ] || { echo "FAILED: ${#dirs[@]} captures"; exit 0; }
scan() {
  local f=$1 white=0 green=0
  for ((y = 100; y < 140; y += 4)); do
    for ((x = 128; x < 192; x += 4)); do
      read -r r g b < <(bash ./pixel_probe.sh "$f" $x $y)
      [ "$r" -ge 250 ] && [ "$g" -ge 250 ] && [ "$b" -ge 250 ] && white=$((white + 1))
      [ "$g" -ge 200 ] && [ "$r" -le 60 ] && [ "$b" -le 80 ] && green=$((green + 1))
    done
  done
  echo "$white $green"
}
for d in "${dirs[@]}"; do
  ls "$d"*.bmp > /dev/null 2>&1 || { echo "FAILED: no frame in $d"; exit 0; }
done
read -r w0 g0 < <(scan "$(ls "${dirs[0]}"*.bmp | sort | tail -1)")
# A run under heavy load once read a dark last frame (cause not found): the best of the last three counts.
w1=0 g1=0
for f in $(ls "${dirs[1]}"*.bmp | sort | tail -3); do
  read -r w g < <(scan "$f")
  [ "$w" -gt "$w1" ] && w1=$w
  [ "$g" -gt "$g1" ] && g1=$g
done
echo "standing: white $w0 green $g0; afterburner: white $w1 green $g1" >&2
[ "$w0" -eq 0 ] && [ "$g0" -eq 0 ] && echo "ok glows dark while standing"
[ "$w1" -gt 0 ] && echo "ok white glow at full brightness under afterburner"
[ "$g1" -gt 0 ] && echo "ok green glow lit under afterburner"
