#!/usr/bin/env bash
# check_nodes.sh WIDTH HEIGHT: in the last captured 24-bit frame under
# capture0/, the panels' centres have their colours (the half-alpha one
# blended over the background 13, 26, 38), the image is blue and the label's
# rectangle holds lit pixels. Prints "ok" or what differed.
set -u
w=$1 h=$2
f=$(ls capture0/*/*.bmp 2>/dev/null | sort | tail -n 1)
[ -n "$f" ] || { echo "FAILED: no frame"; exit 0; }
row=$(( (w * 3 + 3) / 4 * 4 ))
# x y: "r g b" of the screen pixel (rows bottom-up, bytes blue green red).
px() {
  local off=$(( 54 + (h - 1 - $2) * row + $1 * 3 ))
  od -An -tu1 -j "$off" -N3 "$f" | awk '{ print $3, $2, $1 }'
}
near() {  # got-r got-g got-b want-r want-g want-b
  local d
  for i in 1 2 3; do
    d=$(( ${!i} - ${@:i+3:1} )); d=${d#-}
    [ "$d" -le 4 ] || return 1
  done
}
bad=0
expect() {  # name x y r g b
  read -r r g b <<<"$(px "$2" "$3")"
  near "$r" "$g" "$b" "$4" "$5" "$6" || { echo "$1 at $2,$3 is $r $g $b, not $4 $5 $6"; bad=1; }
}
# The interface is 1024 x 768 units on a 512 x 384 screen.
expect panel 100 75 255 0 0
expect half 250 75 6 141 19
# BLEND adds the blue image (the default texture is white) to the background.
expect image 375 75 13 26 255
expect background 10 10 13 26 38
lit=$(tail -c +55 "$f" | od -An -v -tu1 -w"$row" | awk -v h="$h" '
  { y = h - NR; if (y < 150 || y >= 170) next
    for (x = 50; x < 200; x++) if ($(3*x+1) != 38 || $(3*x+2) != 26 || $(3*x+3) != 13) n++ }
  END { print n + 0 }')
[ "$lit" -gt 0 ] || { echo "label: no lit pixels"; bad=1; }
[ $bad -eq 0 ] && echo "ok"
