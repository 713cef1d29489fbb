#!/usr/bin/env bash
# check_pod.sh: the three screenshots, taken at 0 s, 0.5 s and 1 s of the
# pod's track, each against the pod's spot for that time; the pod ("checker"
# grey, about 165) must be at that spot and at neither of the other two,
# which show the sky (about 16 39 65). The spots: key 0 right of the ship
# (y -6), key 15 the ship's origin, key 30 above it (z 6).
# Prints "ok" when every shot matches, else a FAILED line for each miss.
set -u
spots=("144 120" "121 120" "121 96")
mapfile -t shots < <(ls screenshots/yorv_*.bmp 2>/dev/null | sort)
[ ${#shots[@]} -eq 3 ] || { echo "FAILED: ${#shots[@]} screenshots, 3 expected"; exit 0; }
bad=0
for i in 0 1 2; do
  for j in 0 1 2; do
    read -r r g b < <(bash pixel_probe.sh "${shots[$i]}" ${spots[$j]})
    lit=$(( r > 110 && g > 110 && b > 110 ))
    want=$(( i == j ))
    [ "$lit" = "$want" ] || { echo "FAILED shot $((i + 1)) at ${spots[$j]}: $r $g $b (lit wanted: $want)"; bad=$((bad + 1)); }
  done
done
[ $bad -eq 0 ] && echo ok
