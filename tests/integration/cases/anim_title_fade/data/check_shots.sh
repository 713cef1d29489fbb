#!/usr/bin/env bash
# check_shots.sh: two screenshots. In the first the title's pixel is the
# background blended with red at opacity 0.25 (within 1 per channel); in
# the second it is the background.
set -u
shots=($(ls screenshots/yorv_*.bmp 2>/dev/null))
[ "${#shots[@]}" = 2 ] || { echo "FAILED: ${#shots[@]} screenshots"; exit 0; }
read -r br bg bb < <(bash pixel_probe.sh "${shots[0]}" 160 200)
read -r r g b < <(bash pixel_probe.sh "${shots[0]}" 160 60)
near() { awk -v got="$1" -v want="$2" 'BEGIN { d = got - want; if (d < 0) d = -d; exit !(d <= 1) }'; }
near "$r" "$(awk -v c="$br" 'BEGIN { print c + 0.25 * (255 - c) }')" &&
  near "$g" "$(awk -v c="$bg" 'BEGIN { print 0.75 * c }')" &&
  near "$b" "$(awk -v c="$bb" 'BEGIN { print 0.75 * c }')" ||
  { echo "FAILED: mid-fade $r $g $b over $br $bg $bb"; exit 0; }
after=$(bash pixel_probe.sh "${shots[1]}" 160 60)
[ "$after" = "$br $bg $bb" ] || { echo "FAILED: after the fade-out $after"; exit 0; }
echo ok
