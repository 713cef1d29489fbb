#!/usr/bin/env bash
# check_dust.sh: the two screenshots (320 x 240, oldest first). Down the
# picture's middle column the still camera's shot is sky everywhere (a
# streak of a still camera is a point: both its lines end on it), and the
# sliding one crosses several bright streaks, each running sideways.
set -u
mapfile -t shots < <(ls -tr screenshots/*.bmp 2>/dev/null)
[ "${#shots[@]}" -eq 2 ] || { echo "FAILED ${#shots[@]} screenshots"; exit 1; }
red() { local r g b; read -r r g b < <(bash ./pixel_probe.sh "$1" "$2" "$3") || { echo -1; return; }; echo "$r"; }
bright() { local n=0 y; for ((y = 0; y < 240; y++)); do [ "$(red "$1" 160 $y)" -gt 100 ] && n=$((n + 1)) && echo $y; done; }
still=$(bright "${shots[0]}" | wc -l)
[ "$still" -eq 0 ] && echo "ok still camera draws no streak" || echo "FAILED still camera: $still bright pixels"
mapfile -t rows < <(bright "${shots[1]}")
[ "${#rows[@]}" -ge 3 ] && echo "ok streaks while sliding" || echo "FAILED sliding: ${#rows[@]} bright pixels"
# A streak runs along the slide: sideways, not down the column.
side=0
for y in "${rows[@]}"; do
  [ "$(red "${shots[1]}" 164 "$y")" -gt 60 ] || [ "$(red "${shots[1]}" 156 "$y")" -gt 60 ] && side=$((side + 1))
done
[ "$side" -ge 3 ] && echo "ok streaks run sideways" || echo "FAILED sideways: $side of ${#rows[@]}"
