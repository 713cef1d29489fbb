#!/usr/bin/env bash
# check_stars.sh: the earlier capture (first folder, no effect) shows stars
# standing alone on the sky; in every frame of the later one ("blur" on)
# their light has spread (the last frames of each run): the pixels two away from a star are brighter than
# the sky further out, and the star itself is dimmer. Pixels are read with
# pixel_probe.sh. Prints one line per star and frame, then
# "ok stars spread only in the later frames" or FAILED lines.
set -u
dirs=($(ls -d capture0/*/ 2>/dev/null | sort))
[ ${#dirs[@]} -eq 2 ] || { echo "FAILED: ${#dirs[@]} capture folders, expected 2"; exit 1; }
earlier=("${dirs[0]}"*.bmp) later=("${dirs[1]}"*.bmp)
[ -f "${earlier[0]}" ] && [ -f "${later[0]}" ] || { echo "FAILED: a capture folder without frames"; exit 1; }
last=${earlier[${#earlier[@]} - 1]}
# The last four frames of each run are enough to tell; every probe is a few
# processes, and a loaded machine captures many frames.
tail4() { local n=$#; shift $(( n > 4 ? n - 4 : 0 )); echo "$@"; }
earlier=($(tail4 "${earlier[@]}")) later=($(tail4 "${later[@]}"))

# The three brightest stars of the last earlier frame with nothing but sky
# from 2 to 10 pixels around them (x y per line, row 0 at the top).
u32() { od -An -tu4 -j"$2" -N4 "$1" | tr -d ' '; }
w=$(u32 "$last" 18) h=$(u32 "$last" 22)
row=$(( (w * 3 + 3) / 4 * 4 ))
stars=$(tail -c +55 "$last" | od -An -v -tu1 -w"$row" | awk -v w="$w" -v h="$h" '
  { y = h - NR; for (x = 0; x < w; x++) s[x, y] = $(x * 3 + 1) + $(x * 3 + 2) + $(x * 3 + 3) }
  END {
    for (y = 10; y < h - 10; y++) for (x = 10; x < w - 10; x++) {
      c = s[x, y]
      if (c < 500) continue
      lo = 1e9; hi = 0
      for (dy = -10; dy <= 10; dy++) for (dx = -10; dx <= 10; dx++) {
        if (dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1) continue
        v = s[x + dx, y + dy]; if (v < lo) lo = v; if (v > hi) hi = v
      }
      if (hi - lo <= 12) print c, x, y
    } }' | sort -rn | head -3 | cut -d" " -f2,3)
[ -n "$stars" ] || { echo "FAILED: no lone star in $last"; exit 1; }

b() { local r g b; read -r r g b < <(bash pixel_probe.sh "$1" "$2" "$3") || return 1; echo $((r + g + b)); }
# ring: mean brightness two pixels away; far: eight pixels away.
measure() {
  local f=$1 x=$2 y=$3 c ring=0 far=0 d
  c=$(b "$f" "$x" "$y") || return 1
  for d in "2 0" "-2 0" "0 2" "0 -2"; do set -- $d; ring=$((ring + $(b "$f" $((x + $1)) $((y + $2))))); done
  for d in "8 0" "-8 0" "0 8" "0 -8"; do set -- $d; far=$((far + $(b "$f" $((x + $1)) $((y + $2))))); done
  echo "$c $((ring / 4)) $((far / 4))"
}
fail=0
while read -r x y; do
  read -r peak _ _ < <(measure "$last" "$x" "$y")
  for f in "${earlier[@]}"; do
    read -r c ring far < <(measure "$f" "$x" "$y")
    echo "earlier $f star $x,$y: centre $c ring $ring far $far"
    d=$((ring - far)); d=${d#-}
    [ "$d" -le 2 ] && [ "$c" -ge 500 ] || { echo "FAILED: star $x,$y already spread in $f"; fail=1; }
  done
  for f in "${later[@]}"; do
    read -r c ring far < <(measure "$f" "$x" "$y")
    echo "later $f star $x,$y: centre $c ring $ring far $far"
    [ $((ring - far)) -ge 5 ] && [ $((c * 10)) -lt $((peak * 8)) ] || { echo "FAILED: star $x,$y not spread in $f"; fail=1; }
  done
done <<<"$stars"
[ $fail -eq 0 ] && echo "ok stars spread only in the later frames"
