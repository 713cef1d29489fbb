#!/usr/bin/env bash
# check_shot.sh K: at K pixels a unit (1 at 1024 x 768), the first
# screenshot shows EnemyShipInfo's magenta at the target panel and no cyan
# face, and the enemy's model inside TargetViewport (150, 20) 120 x 90 of
# the panel at (700, 500): some pixels inside differ from the panel's green,
# the viewport's corners and a ring just outside it are the green (a ship
# preview clears nothing and draws nothing outside). The second screenshot
# shows the cyan face, no magenta and no model.
set -u
k=${1:-1}
green="0 128 0"
px() { bash pixel_probe.sh "$1" $(( $2 * k + k / 2 )) $(( $3 * k + k / 2 )); }
shots=($(ls screenshots/yorv_*.bmp 2>/dev/null))
[ "${#shots[@]}" = 2 ] || { echo "FAILED: ${#shots[@]} screenshots"; exit 0; }
info=$(px "${shots[0]}" 750 525)
face=$(px "${shots[0]}" 750 585)
[ "$info" = "255 0 255" ] && [ "$face" != "0 255 255" ] || { echo "FAILED: with the target $info / $face"; exit 0; }
info=$(px "${shots[1]}" 750 525)
face=$(px "${shots[1]}" 750 585)
[ "$info" != "255 0 255" ] && [ "$face" = "0 255 255" ] || { echo "FAILED: without a target $info / $face"; exit 0; }
# The viewport's rectangle on the screen, right and bottom exclusive.
x0=850 y0=520 x1=970 y1=610
model() { # SHOT: how many of a grid of pixels inside differ from the green
  local n=0 x y
  for ((y = y0 + 4; y < y1; y += 10)); do
    for ((x = x0 + 4; x < x1; x += 10)); do
      [ "$(px "$1" $x $y)" = "$green" ] || n=$((n + 1))
    done
  done
  echo $n
}
bad=0
for at in "$x0 $y0" "$((x1 - 1)) $y0" "$x0 $((y1 - 1))" "$((x1 - 1)) $((y1 - 1))"; do
  [ "$(px "${shots[0]}" $at)" = "$green" ] || { echo "FAILED: corner $at inside is $(px "${shots[0]}" $at)"; bad=1; }
done
for ((y = y0 - 3; y <= y1 + 2; y += 10)); do
  for x in $((x0 - 3)) $((x1 + 2)); do
    [ "$(px "${shots[0]}" $x $y)" = "$green" ] || { echo "FAILED: outside at $x,$y: $(px "${shots[0]}" $x $y)"; bad=1; }
  done
done
for ((x = x0 - 3; x <= x1 + 2; x += 10)); do
  for y in $((y0 - 3)) $((y1 + 2)); do
    [ "$(px "${shots[0]}" $x $y)" = "$green" ] || { echo "FAILED: outside at $x,$y: $(px "${shots[0]}" $x $y)"; bad=1; }
  done
done
drawn=$(model "${shots[0]}")
[ "$drawn" -ge 5 ] || { echo "FAILED: the model covers $drawn grid pixels inside the viewport"; bad=1; }
gone=$(model "${shots[1]}")
[ "$gone" = 0 ] || { echo "FAILED: without a target $gone grid pixels inside the viewport are not the green"; bad=1; }
[ $bad = 0 ] && echo ok && echo "model over $drawn grid pixels" >&2
