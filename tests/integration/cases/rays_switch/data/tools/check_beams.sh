#!/usr/bin/env bash
# check_beams.sh: the three screenshots (beams on, off, on again) at the
# ship's origin, where the beam's diamond ("checker" grey, about 165) covers
# the sky (about 16 39 65). Prints "ok" when each shot shows what it should,
# else a FAILED line for each miss.
set -u
spot="121 120"
mapfile -t shots < <(ls screenshots/yorv_*.bmp 2>/dev/null | sort)
[ ${#shots[@]} -eq 3 ] || { echo "FAILED: ${#shots[@]} screenshots, 3 expected"; exit 0; }
want=(1 0 1)
bad=0
for i in 0 1 2; do
  read -r r g b < <(bash pixel_probe.sh "${shots[$i]}" $spot)
  lit=$(( r > 110 && g > 110 && b > 110 ))
  [ "$lit" = "${want[$i]}" ] || { echo "FAILED shot $((i + 1)): $r $g $b (lit wanted: ${want[$i]})"; bad=$((bad + 1)); }
done
[ $bad -eq 0 ] && echo ok
