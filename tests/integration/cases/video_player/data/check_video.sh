#!/usr/bin/env bash
# check_video.sh SCALE WANT1 WANT2 WANT3: the three shots (in the order taken)
# hold WANTn ("green" or "red") inside VideoPlayer's rectangle (256, 192) ..
# (768, 576) interface units, times SCALE in pixels, and red outside it.
set -u
s=$1; shift
# In the order written (the names' last number is no count).
mapfile -t shots < <(ls -tr screenshots/yorv_*.bmp 2>/dev/null)
[ ${#shots[@]} = 3 ] || { echo "FAILED: ${#shots[@]} shots"; exit 0; }
is() {  # is COLOUR R G B
  case $1 in
    green) [ "$3" -gt 160 ] && [ "$2" -lt 90 ] && [ "$4" -lt 90 ] ;;
    red) [ "$2" = 255 ] && [ "$3" = 0 ] && [ "$4" = 0 ] ;;
  esac
}
for i in 0 1 2; do
  want=${1}; shift
  f=${shots[$i]}
  for p in 512,384 262,198 762,570 300,560; do
    read -r r g b < <(bash pixel_probe.sh "$f" $(( ${p%,*} * s )) $(( ${p#*,} * s ))) || { echo "FAILED $f unreadable"; exit 0; }
    is "$want" "$r" "$g" "$b" || { echo "FAILED shot $((i + 1)) inside at $p: $r $g $b, not $want"; exit 0; }
  done
  for p in 250,384 512,186 774,384 512,582 20,20 1000,740; do
    read -r r g b < <(bash pixel_probe.sh "$f" $(( ${p%,*} * s )) $(( ${p#*,} * s ))) || { echo "FAILED $f unreadable"; exit 0; }
    is red "$r" "$g" "$b" || { echo "FAILED shot $((i + 1)) outside at $p: $r $g $b"; exit 0; }
  done
done
echo ok
