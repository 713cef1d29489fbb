#!/usr/bin/env bash
# check_shots.sh: three screenshots showing green, blue and red in that
# order, each 40 % of the colour over the background (within 1 per
# channel).
set -u
shots=($(ls screenshots/yorv_*.bmp 2>/dev/null))
[ "${#shots[@]}" = 3 ] || { echo "FAILED: ${#shots[@]} screenshots"; exit 0; }
read -r br bg bb < <(bash pixel_probe.sh "${shots[0]}" 160 200)
near() { awk -v got="$1" -v back="$2" -v full="$3" 'BEGIN { d = got - (back + 0.4 * (full - back)); if (d < 0) d = -d; exit !(d <= 1) }'; }
want=("0 255 0" "0 0 255" "255 0 0")
for i in 0 1 2; do
  read -r r g b < <(bash pixel_probe.sh "${shots[$i]}" 160 60)
  read -r wr wg wb <<<"${want[$i]}"
  near "$r" "$br" "$wr" && near "$g" "$bg" "$wg" && near "$b" "$bb" "$wb" ||
    { echo "FAILED: shot $((i + 1)) shows $r $g $b over $br $bg $bb"; exit 0; }
done
echo ok
