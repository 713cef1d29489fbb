#!/usr/bin/env bash
# check_clip.sh: the captured frames, in the order they were taken, show the
# sky clip's colours (red, green, blue, yellow) in that order, going round
# again after yellow. Each frame is read at three pixels through the shared
# probe, which must agree on one colour.
set -u
frames=$(ls capture0/*/*.bmp 2>/dev/null | sort)
[ -n "$frames" ] || { echo "no frame captured"; exit 1; }
names=(red green blue yellow)
colour() {
  local r=$1 g=$2 b=$3
  if [ "$r" -gt 100 ] && [ "$g" -lt 60 ] && [ "$b" -lt 60 ]; then echo 0
  elif [ "$g" -gt 100 ] && [ "$r" -lt 60 ] && [ "$b" -lt 60 ]; then echo 1
  elif [ "$b" -gt 100 ] && [ "$r" -lt 60 ] && [ "$g" -lt 60 ]; then echo 2
  elif [ "$r" -gt 100 ] && [ "$g" -gt 100 ] && [ "$b" -lt 60 ]; then echo 3
  else echo x; fi
}
seq="" last="" runs=0
for f in $frames; do
  c=""
  for p in 32,30 16,40 48,40; do
    read -r r g b < <(bash pixel_probe.sh "$f" "${p%,*}" "${p#*,}") || { echo "FAILED $f unreadable"; exit 1; }
    k=$(colour "$r" "$g" "$b")
    [ "$k" != x ] || { echo "FAILED $f at $p: $r $g $b is none of the clip's colours"; exit 1; }
    [ -z "$c" ] || [ "$c" = "$k" ] || { echo "FAILED $f: pixels disagree"; exit 1; }
    c=$k
  done
  if [ "$c" != "$last" ]; then
    if [ -n "$last" ] && [ "$c" != $(( (last + 1) % 4 )) ]; then
      echo "FAILED $f: ${names[$c]} after ${names[$last]}"; exit 1
    fi
    seq="$seq ${names[$c]}"; last=$c; runs=$((runs + 1))
  fi
done
echo "seen:$seq"
# Every colour and then a return to the first one seen: five changes.
[ $runs -ge 5 ] && echo "ok the clip's colours in order, looping" || echo "FAILED: too few colour changes"
