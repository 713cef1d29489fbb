#!/usr/bin/env bash
# check_frames.sh WIDTH HEIGHT: every captured frame under capture0/ and
# capture1/ is a 24-bit bitmap of WIDTH x HEIGHT whose pixels are all the
# background colour (red 13, green 26, blue 38), rows padded with zeros; the
# frame numbers 0 .. n-1 appear once each. Prints "ok N frames in F folders".
set -u
w=$1 h=$2
row=$(( (w * 3 + 3) / 4 * 4 ))
pad=$(( row - w * 3 ))
u32() { od -An -tu4 -j"$2" -N4 "$1" | tr -d ' '; }
u16() { od -An -tu2 -j"$2" -N2 "$1" | tr -d ' '; }

expected=$(mktemp)
line=$(mktemp)
{ for ((x = 0; x < w; x++)); do printf '\x26\x1a\x0d'; done; for ((p = 0; p < pad; p++)); do printf '\x00'; done; } >"$line"
for ((y = 0; y < h; y++)); do cat "$line"; done >"$expected"

n=0 bad=0 folders=0 names=()
for dir in capture0 capture1; do
  runs=("$dir"/*/)
  [ -d "${runs[0]}" ] || continue
  folders=$((folders + 1))
  for f in "${runs[@]}"*.bmp; do
    [ -f "$f" ] || continue
    n=$((n + 1))
    names+=("$(basename "$f")")
    if [ "$(head -c 2 "$f")" != BM ] || [ "$(u32 "$f" 10)" != 54 ] || [ "$(u32 "$f" 14)" != 40 ] ||
       [ "$(u32 "$f" 18)" != "$w" ] || [ "$(u32 "$f" 22)" != "$h" ] || [ "$(u16 "$f" 26)" != 1 ] ||
       [ "$(u16 "$f" 28)" != 24 ] || [ "$(stat -c %s "$f")" != $((54 + row * h)) ]; then
      echo "bad header: $f"; bad=$((bad + 1)); continue
    fi
    if ! tail -c +55 "$f" | cmp -s - "$expected"; then
      echo "pixels differ: $f: $(tail -c +55 "$f" | od -An -tu1 -N6)"; bad=$((bad + 1))
    fi
  done
done
rm -f "$expected" "$line"
sorted=$(printf '%s\n' "${names[@]}" | sort)
want=$(for ((i = 0; i < n; i++)); do printf '%06d.bmp\n' "$i"; done)
[ "$sorted" = "$want" ] || { echo "frame numbers are not 0 .. $((n - 1)) once each"; bad=$((bad + 1)); }
if [ $n -gt 0 ] && [ $bad -eq 0 ]; then echo "ok $n frames in $folders folders"; else echo "FAILED: $n frames, $bad bad"; fi
