#!/usr/bin/env bash
# check_edge.sh SCALE: the marker "edge", clamped at the right edge, stands on
# the 200 x 150 ellipse round the centre near its right end (LEFT 700 to
# 711), near the centre's height, as its shown yellow pointer with the frame
# hidden (tree dump); in the shot the pointer is yellow there and no green of
# the 30 x 30 frame lies round the place.
set -u
s=$1
shots=($(ls screenshots/yorv_*.bmp 2>/dev/null))
[ "${#shots[@]}" = 1 ] || { echo "FAILED: ${#shots[@]} screenshots"; exit 0; }
dump=$(ls DesktopTree_ALL_*.txt 2>/dev/null | head -1)
[ -n "$dump" ] || { echo "FAILED: no tree dump"; exit 0; }
px() { bash pixel_probe.sh "${shots[0]}" $(( $1 * s )) $(( $2 * s )); }
# A field of the node NAME (the first line after its addControl holding it).
field() { awk -v m="$1\"" -v f="$2=" 'index($0, m) { on = 1 } on && index($0, f) { sub(".*" f, ""); sub(/;.*/, ""); print; exit }
  on && /}\)/ { exit }' "$dump"; }
l=$(field "EnemyAHLayer->edge(TESHelper)" Left) t=$(field "EnemyAHLayer->edge(TESHelper)" Top)
[ "${l:-0}" -ge 700 ] && [ "$l" -le 711 ] && [ "$t" -ge 353 ] && [ "$t" -le 413 ] || { echo "FAILED: marker at ${l:-?} ${t:-?}"; exit 0; }
[ "$(field "edge->HelperPointer" Visible)" = 1 ] || { echo "FAILED: pointer hidden"; exit 0; }
[ -z "$(field "edge->HelperFrame" Visible)" ] || { echo "FAILED: frame shown"; exit 0; }
for at in "$l $t" "$((l - 7)) $((t - 7))" "$((l + 7)) $((t + 7))"; do
  [ "$(px $at)" = "255 255 0" ] || { echo "FAILED: pointer at $at: $(px $at)"; exit 0; }
done
for at in "$((l - 13)) $((t - 13))" "$((l - 13)) $t" "$((l - 13)) $((t + 12))" "$l $((t - 13))" "$l $((t + 12))"; do
  [ "$(px $at)" != "0 255 0" ] || { echo "FAILED: frame green at $at"; exit 0; }
done
echo ok
