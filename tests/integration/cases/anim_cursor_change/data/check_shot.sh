#!/usr/bin/env bash
# check_shot.sh: one screenshot; green inside the 16 x 16 image at the
# cursor's reported place, and no red pixel anywhere.
set -u
n=$(ls screenshots/yorv_*.bmp 2>/dev/null | wc -l)
[ "$n" = 1 ] || { echo "FAILED: $n screenshots"; exit 0; }
f=$(ls screenshots/yorv_*.bmp)
pos=$(sed -n 's/^cursor \([0-9]*\),\([0-9]*\)$/\1 \2/p' stdout.txt)
read -r cx cy <<<"$pos"
[ -n "${cy:-}" ] && [ "$cx,$cy" != "511,383" ] || { echo "FAILED: the cursor did not move ($pos)"; exit 0; }
at=$(bash pixel_probe.sh "$f" $((cx + 8)) $((cy + 8)))
[ "$at" = "0 255 0" ] || { echo "FAILED: $at at the cursor $cx,$cy"; exit 0; }
u32() { od -An -tu4 -j"$2" -N4 "$1" | tr -d ' '; }
off=$(u32 "$f" 10)
red=$(od -An -v -tu1 -j"$off" "$f" | tr -s ' ' '\n' | grep -v '^$' |
      awk '{ c[n % 3] = $1; n++; if (n % 3 == 0 && c[2] > 200 && c[1] < 60 && c[0] < 60) r++ } END { print r + 0 }')
[ "$red" = 0 ] || { echo "FAILED: $red red pixels"; exit 0; }
echo "ok green at $cx,$cy"
