#!/usr/bin/env bash
# check_dust.sh: the three screenshots (320 x 240, oldest first). Down the
# picture's middle column the still camera's shot is sky everywhere (a
# streak of a still camera is a point: both its lines end on it), and the
# shots of the set position and of the slide cross several bright streaks,
# each running sideways.
set -u
mapfile -t shots < <(ls -tr screenshots/*.bmp 2>/dev/null)
[ "${#shots[@]}" -eq 3 ] || { echo "FAILED ${#shots[@]} screenshots"; exit 1; }
red() { local r g b; read -r r g b < <(bash ./pixel_probe.sh "$1" "$2" "$3") || { echo -1; return; }; echo "$r"; }
bright() { local n=0 y; for ((y = 0; y < 240; y++)); do [ "$(red "$1" 160 $y)" -gt 100 ] && n=$((n + 1)) && echo $y; done; }
still=$(bright "${shots[1]}" | wc -l)
[ "$still" -eq 0 ] && echo "ok still camera draws no streak" || echo "FAILED still camera: $still bright pixels"
# streaks SHOT WHAT: bright pixels down the column, most with bright
# neighbours a few pixels to the side (the motion is sideways).
streaks() {
  local rows y side=0
  mapfile -t rows < <(bright "$1")
  for y in "${rows[@]}"; do
    [ "$(red "$1" 164 "$y")" -gt 60 ] || [ "$(red "$1" 156 "$y")" -gt 60 ] && side=$((side + 1))
  done
  [ "${#rows[@]}" -ge 3 ] && [ "$side" -ge 3 ] && echo "ok sideways streaks $2" ||
    echo "FAILED $2: ${#rows[@]} bright pixels, $side with bright neighbours"
}
streaks "${shots[0]}" "as the position is set"
streaks "${shots[2]}" "while sliding"
