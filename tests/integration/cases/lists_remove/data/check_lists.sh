#!/usr/bin/env bash
# check_lists.sh SCALE: two screenshots of the list run at SCALE times the
# interface screen. Column 710: in the first the entries fill rows 100 to
# 160 (tops 0, 20, 40 under the list's top 100) and nothing green below;
# in the second, after the middle one went, rows 100 to 140 only.
set -u
s=$1
shots=($(ls screenshots/yorv_*.bmp 2>/dev/null))
[ "${#shots[@]}" = 2 ] || { echo "FAILED: ${#shots[@]} screenshots"; exit 0; }
px() { bash pixel_probe.sh "$1" "$2" "$3"; }
x=$((710 * s))
green="0 255 0"
expect() {  # shot row want(1 green, 0 not)
  local got
  got=$(px "$1" "$x" $(($2 * s)))
  if [ "$3" = 1 ] && [ "$got" != "$green" ]; then echo "FAILED: row $2 of $1 shows $got, not green"; exit 0; fi
  if [ "$3" = 0 ] && [ "$got" = "$green" ]; then echo "FAILED: row $2 of $1 is green"; exit 0; fi
}
for r in 101 110 130 150 159; do expect "${shots[0]}" "$r" 1; done
for r in 165 175; do expect "${shots[0]}" "$r" 0; done
for r in 101 110 130 139; do expect "${shots[1]}" "$r" 1; done
for r in 145 150 159; do expect "${shots[1]}" "$r" 0; done
echo "ok"
