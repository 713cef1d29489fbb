#!/usr/bin/env bash
# check_planet.sh: in the last captured 320 x 240 frame the planet's disc
# (projected centre (160, 167), radius about 31) and its ring plate (rows
# 156 to 189, about 118 wide at row 178) are drawn, and the sky (blue well
# above red) stands above the disc and beside the ring.
set -u
f=$(ls capture0/*/*.bmp 2>/dev/null | sort | tail -1)
[ -n "$f" ] || { echo "no frame captured"; exit 1; }
sky() { read -r r g b < <(bash ./pixel_probe.sh "$f" "$1" "$2"); echo "$1,$2: $r $g $b" >&2; [ "$b" -gt $((r + 20)) ]; }
if ! sky 160 145; then echo "ok disc"; fi
if ! sky 205 178; then echo "ok ring"; fi
if sky 160 120; then echo "ok sky above"; fi
if sky 240 178; then echo "ok sky beside the ring"; fi
