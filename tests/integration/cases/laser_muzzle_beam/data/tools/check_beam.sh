#!/usr/bin/env bash
# check_beam.sh: the two screenshots (before the trigger, the beam up) on the
# gun-target line (156,156 and 160,160), where the red beam covers the sky
# (about 16 39 65), and off it (160,140), where the sky stays. Prints "ok"
# when the first shot shows sky at every spot and the second red on the line
# only, else a FAILED line for each miss.
set -u
mapfile -t shots < <(ls screenshots/yorv_*.bmp 2>/dev/null | sort)
[ ${#shots[@]} -eq 2 ] || { echo "FAILED: ${#shots[@]} screenshots, 2 expected"; exit 0; }
bad=0
probe() {  # shot spot-x spot-y red-wanted
  read -r r g b < <(bash pixel_probe.sh "${shots[$1]}" "$2" "$3")
  red=$(( r > 120 && r > g + 60 && r > b + 40 ))
  [ "$red" = "$4" ] || { echo "FAILED shot $(($1 + 1)) at $2,$3: $r $g $b (red wanted: $4)"; bad=$((bad + 1)); }
}
for spot in "156 156" "160 160" "160 140"; do probe 0 $spot 0; done
probe 1 156 156 1
probe 1 160 160 1
probe 1 160 140 0
[ $bad -eq 0 ] && echo ok
