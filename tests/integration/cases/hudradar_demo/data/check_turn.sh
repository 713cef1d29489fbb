#!/usr/bin/env bash
# check_turn.sh: the container's radar mark stands elsewhere once the view
# has turned.
set -u
first=$(ls DesktopTree_ALL_*.txt 2>/dev/null | head -1) second=$(ls DesktopTree_PAINT_*.txt 2>/dev/null | head -1)
[ -n "$first" ] && [ -n "$second" ] || { echo "FAILED: dumps"; exit 0; }
place() { awk '/RadarMarker_crate1\(/ { on = 1 } on { print } on && /\}\)/ { exit }' "$1" |
  grep -o 'Left=[0-9-]*\|Top=[0-9-]*' | tr '\n' ' '; }
a=$(place "$first") b=$(place "$second")
[ -n "$a" ] && [ "$a" != "$b" ] && echo ok || echo "FAILED: before '$a', after '$b'"
