#!/usr/bin/env bash
# check_flash.sh: the two screenshots (before the trigger, after the hit) on
# the target's side facing the gun (224,120, right of its centre at 220) and
# on its far side (212,120). The flash's shell ("checker" grey, about 165)
# covers the sky (about 17) on the hit side only. Prints "ok" when the first
# shot shows sky at both spots and the second the shell on the hit side only,
# else a FAILED line for each miss.
set -u
mapfile -t shots < <(ls screenshots/yorv_*.bmp 2>/dev/null | sort)
[ ${#shots[@]} -eq 2 ] || { echo "FAILED: ${#shots[@]} screenshots, 2 expected"; exit 0; }
bad=0
probe() {  # shot spot-x spot-y lit-wanted
  read -r r g b < <(bash pixel_probe.sh "${shots[$1]}" "$2" "$3")
  lit=$(( r > 110 && g > 110 && b > 110 ))
  [ "$lit" = "$4" ] || { echo "FAILED shot $(($1 + 1)) at $2,$3: $r $g $b (lit wanted: $4)"; bad=$((bad + 1)); }
}
probe 0 224 120 0
probe 0 212 120 0
probe 1 224 120 1
probe 1 212 120 0
[ $bad -eq 0 ] && echo ok
