#!/usr/bin/env bash
# shots_probe.sh KIND COUNT SHOT:X,Y:WANT ... : the screenshots
# (screenshots/yorv_*.bmp, in name order) are COUNT, and pixel X,Y of shot
# SHOT (from 1) is KIND ("lit": each channel above 110; "red": red above 120,
# 60 above green and 40 above blue) when WANT is 1, not when 0. Prints "ok",
# else a FAILED line for each miss.
set -u
here=$(dirname "$0")
kind=$1 count=$2
shift 2
mapfile -t shots < <(ls screenshots/yorv_*.bmp 2>/dev/null | sort)
[ ${#shots[@]} -eq "$count" ] || { echo "FAILED: ${#shots[@]} screenshots, $count expected"; exit 0; }
bad=0
for probe in "$@"; do
  IFS=: read -r shot at want <<<"$probe"
  read -r r g b < <(bash "$here/pixel_probe.sh" "${shots[$((shot - 1))]}" "${at%,*}" "${at#*,}") ||
    { bad=$((bad + 1)); continue; }
  case $kind in
    lit) is=$(( r > 110 && g > 110 && b > 110 )) ;;
    red) is=$(( r > 120 && r > g + 60 && r > b + 40 )) ;;
    *) echo "FAILED: unknown kind $kind"; exit 0 ;;
  esac
  [ "$is" = "$want" ] || { echo "FAILED shot $shot at $at: $r $g $b ($kind wanted: $want)"; bad=$((bad + 1)); }
done
[ $bad -eq 0 ] && echo ok
