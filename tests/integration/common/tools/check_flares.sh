#!/usr/bin/env bash
# check_flares.sh EXPECT...: the screenshots in the order taken, each against
# one word of EXPECT, at three points of the ship's spot (the red SINUS and
# the blue BLINK flare overlap there, added to the sky's 16 39 65):
#   lit-dark  red above 150, blue below 100 (SINUS at its peak, BLINK off)
#   half-dark red 60..150, blue below 100
#   dark-lit  red below 40, blue above 180
#   half-lit  red 60..150, blue above 180
#   none      red below 40, blue below 100 (no lamp at all)
# Prints "ok" when every shot matches, else a FAILED line for each miss.
set -u
mapfile -t shots < <(ls screenshots/yorv_*.bmp 2>/dev/null | sort)
[ ${#shots[@]} -eq $# ] || { echo "FAILED: ${#shots[@]} screenshots, $# expected"; exit 0; }
bad=0 i=0
for want in "$@"; do
  f=${shots[$i]}
  i=$((i + 1))
  for at in "120 120" "110 112" "130 128"; do
    read -r r g b < <(bash pixel_probe.sh "$f" $at)
    case $want in
      lit-dark) ok=$(( r > 150 && b < 100 )) ;;
      half-dark) ok=$(( r >= 60 && r <= 150 && b < 100 )) ;;
      dark-lit) ok=$(( r < 40 && b > 180 )) ;;
      half-lit) ok=$(( r >= 60 && r <= 150 && b > 180 )) ;;
      none) ok=$(( r < 40 && b < 100 )) ;;
    esac
    [ "$ok" = 1 ] || { echo "FAILED shot $i ($want) at $at: $r $g $b"; bad=$((bad + 1)); }
  done
done
[ $bad -eq 0 ] && echo ok
