#!/usr/bin/env bash
# frames_probe.sh R G B TOL X,Y ... : every captured frame (capture*/*/*.bmp)
# has, at each listed pixel, red, green and blue within TOL of R G B.
# Prints "ok N frames" or "FAILED" lines naming frame, pixel and colour.
set -u
here=$(dirname "$0")
r0=$1 g0=$2 b0=$3 tol=$4
shift 4
n=0 bad=0
for f in capture*/*/*.bmp; do
  [ -f "$f" ] || continue
  n=$((n + 1))
  for p in "$@"; do
    read -r r g b < <(bash "$here/pixel_probe.sh" "$f" "${p%,*}" "${p#*,}") || { bad=$((bad + 1)); continue; }
    d() { local v=$(( $1 - $2 )); echo ${v#-}; }
    if [ "$(d "$r" "$r0")" -gt "$tol" ] || [ "$(d "$g" "$g0")" -gt "$tol" ] || [ "$(d "$b" "$b0")" -gt "$tol" ]; then
      echo "FAILED $f at $p: $r $g $b"; bad=$((bad + 1))
    fi
  done
done
if [ $n -gt 0 ] && [ $bad -eq 0 ]; then echo "ok $n frames"; else echo "FAILED: $n frames, $bad bad"; fi
