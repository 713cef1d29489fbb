#!/usr/bin/env bash
# check_head.sh SCALE: shot 1 and shot 3 are the red backdrop everywhere
# probed; shot 2 has the viewport inside the node's rectangle (its black
# clear at the corners, the grey face in the middle) and red outside.
set -u
s=$1
# In the order written (the names' last number is no count).
mapfile -t shots < <(ls -tr screenshots/yorv_*.bmp 2>/dev/null)
[ ${#shots[@]} = 3 ] || { echo "FAILED: ${#shots[@]} shots"; exit 0; }
probe() { bash pixel_probe.sh "$1" $(( ${2%,*} * s )) $(( ${2#*,} * s )); }
for i in 0 1 2; do
  f=${shots[$i]}
  for p in 250,384 512,186 774,384 512,582 20,20; do
    [ "$(probe "$f" $p)" = "255 0 0" ] || { echo "FAILED shot $((i + 1)) outside at $p: $(probe "$f" $p)"; exit 0; }
  done
  for p in 262,198 762,570; do
    got=$(probe "$f" $p)
    if [ $i = 1 ]; then
      [ "$got" = "0 0 0" ] || { echo "FAILED shot 2 corner $p: $got, not the viewport's clear"; exit 0; }
    else
      [ "$got" = "255 0 0" ] || { echo "FAILED shot $((i + 1)) at $p: $got, not the backdrop"; exit 0; }
    fi
  done
done
read -r r g b < <(probe "${shots[1]}" 512,384)
[ "$r" -gt 40 ] && [ "$r" -lt 250 ] && [ $(( r - g )) -lt 30 ] && [ $(( g - r )) -lt 30 ] \
  || { echo "FAILED shot 2 middle: $r $g $b, not the face"; exit 0; }
echo ok
