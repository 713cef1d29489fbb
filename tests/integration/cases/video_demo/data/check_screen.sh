#!/usr/bin/env bash
# check_screen.sh: the demo's video screen, a panel in the middle of the
# frame, plays its clip: read through the shared probe, its colour's
# strongest channel goes round red, green, blue and back to red in the
# captured frames, in that order. White (the clip's bar, a star) is skipped.
# Prints "ok the screen plays: ..." with the order seen.
set -u
frames=$(ls capture0/*/*.bmp 2>/dev/null | sort)
[ -n "$frames" ] || { echo "no frame captured"; exit 1; }
names=(red green blue)
seq="" last="" runs=0
for f in $frames; do
  for p in 140,110 180,130; do
    read -r r g b < <(bash pixel_probe.sh "$f" "${p%,*}" "${p#*,}") || { echo "FAILED $f unreadable"; exit 1; }
    lo=$r; [ "$g" -lt "$lo" ] && lo=$g; [ "$b" -lt "$lo" ] && lo=$b
    hi=$r; [ "$g" -gt "$hi" ] && hi=$g; [ "$b" -gt "$hi" ] && hi=$b
    [ "$lo" -gt 150 ] && continue  # white
    [ "$hi" -gt 150 ] || { echo "FAILED $f at $p: $r $g $b is no screen colour (the sky?)"; exit 1; }
    if [ "$hi" = "$r" ]; then c=0; elif [ "$hi" = "$g" ]; then c=1; else c=2; fi
    if [ "$c" != "$last" ]; then
      if [ -n "$last" ] && [ "$c" != $(( (last + 1) % 3 )) ]; then
        echo "FAILED $f at $p: ${names[$c]} after ${names[$last]}"; exit 1
      fi
      seq="$seq ${names[$c]}"; last=$c; runs=$((runs + 1))
    fi
    break
  done
done
[ $runs -ge 4 ] && echo "ok the screen plays:$seq" || echo "FAILED: the screen went$seq"
