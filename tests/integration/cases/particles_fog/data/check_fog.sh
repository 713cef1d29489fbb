#!/usr/bin/env bash
# check_fog.sh: in the last captured 320 x 240 frame the far cloud (300
# ahead, 40 across: about 20 pixels at the centre) lights the sky behind it
# by at least 100 in every channel, and the near one (6 ahead, 8 across,
# within its fade distance of 2 x 4) is not drawn: shown, it would light the
# whole frame, and the edges keep the sky of the frame's corner.
set -u
f=$(ls capture0/*/*.bmp 2>/dev/null | sort | tail -1)
[ -n "$f" ] || { echo "no frame captured"; exit 1; }
px() { bash ./pixel_probe.sh "$f" "$1" "$2"; }
read -r sr sg sb < <(px 4 4)
echo "sky: $sr $sg $sb" >&2
lit() { read -r r g b < <(px "$1" "$2"); echo "$1,$2: $r $g $b" >&2; [ "$r" -ge $((sr + 100)) ] && [ "$g" -ge $((sg + 100)) ] && [ "$b" -ge $((sb + 100)) ]; }
if lit 160 120; then echo "ok far cloud"; fi
n=0
for p in "40 40" "280 40" "40 200" "280 200" "160 30" "160 210" "120 120" "200 120"; do
  if ! lit $p; then n=$((n + 1)); fi
done
[ $n -eq 8 ] && echo "ok near cloud hidden"
