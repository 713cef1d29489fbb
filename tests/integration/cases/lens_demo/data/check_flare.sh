#!/usr/bin/env bash
# check_flare.sh: the demo's screenshot (320 x 240) shows the sun's flare:
# the glow of its first lens at the sun's projected point (97, 89), a lens
# of RelativePos 0.7 beyond the centre at (241, 160), and the blue sky on
# their line short of the sun, where no lens stands.
set -u
f=$(ls screenshots/*.bmp 2>/dev/null | tail -1)
[ -n "$f" ] || { echo "no screenshot"; exit 1; }
probe() { local r g b; read -r r g b < <(bash ./pixel_probe.sh "$f" "$1" "$2"); echo "$1,$2: $r $g $b" >&2; echo "$r $b"; }
read -r r b < <(probe 97 89); [ "$r" -gt 150 ] && echo "ok the sun's glow"
read -r r b < <(probe 241 160); [ "$r" -gt 100 ] && echo "ok a lens beyond the centre"
read -r r b < <(probe 60 71); [ "$b" -gt $((r + 20)) ] && echo "ok sky on the line short of the sun"
