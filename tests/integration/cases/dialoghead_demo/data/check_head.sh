#!/usr/bin/env bash
# check_head.sh: in the last captured frame the dialog panel's head viewport
# (200 x 170 at 28, 334) shows the head: most probes about its middle are
# the grey face, not the viewport's black clear. Prints "ok the head in the
# dialog panel".
set -u
f=$(ls capture0/*/*.bmp 2>/dev/null | sort | tail -1)
[ -n "$f" ] || { echo "no frame captured"; exit 1; }
lit=0
for p in 118,409 128,419 138,429 128,399 128,439; do
  read -r r g b < <(bash pixel_probe.sh "$f" ${p%,*} ${p#*,})
  echo "$p: $r $g $b"
  [ $(( r + g + b )) -gt 90 ] && lit=$(( lit + 1 ))
done
[ $lit -ge 3 ] && echo "ok the head in the dialog panel"
