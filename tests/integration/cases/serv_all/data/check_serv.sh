#!/usr/bin/env bash
# check_serv.sh: what the calls left in the tree dumps. Each PRINTTREE
# filter wrote its dump; the markers of every HELPER kind stand in their
# layers with the radar marks of the kinds that have one; MAP ADD placed the
# plain mark and MAP DEL took the object mark away; the gun panel found the
# ship's gun and its rocket launcher.
set -u
for f in ALL MOUSEWELL KEYBUTTON MOUSEBUTTON MOUSEMOVE PAINT TICK; do
  ls DesktopTree_${f}_*.txt >/dev/null 2>&1 || { echo "FAILED: no $f dump"; exit 0; }
done
dump=$(ls DesktopTree_ALL_*.txt | head -1)
has() { grep -qF "addControl(\"$1" "$dump"; }
for node in "EnemyAHLayer->foe(TESHelper)" "FriendAHLayer->wing_1PG(TFSHelper)" "FriendAHLayer->wing_1PG(TNSHelper)" \
            "WaypointAHLayer->wing_1PG(TWPHelper)" "WaypointAHLayer->wing_1PG_cp(TWPHelper)" \
            "FriendAHLayer->wing_1PG(TMineHelper)" "EnemyAHLayer->wing_1PG(TEnemyRocketHelper)" \
            "Radar->RadarMarker_foe(RadarLabel_enemy)" "Radar->RadarMarker_wing_1PG(RadarLabel_friend)" \
            "Radar->RadarMarker_wing_1PG(RadarLabel_Waypoint)" \
            "Radar->RadarMarker_wing_1PG_cp(RadarLabel_ShipWaypoint)" "Map->baseMark(MapLabel_base)"; do
  has "$node" || { echo "FAILED: no $node"; exit 0; }
done
! grep -qF -- "->foeMark(" "$dump" || { echo "FAILED: foeMark still on the map"; exit 0; }
shown() { awk -v m="->$1\"" 'index($0, m) { on = 1 } on && /Visible=1/ { print 1; exit } on && /}\)/ { exit }' "$dump"; }
[ "$(shown Gun_0)" = 1 ] && [ "$(shown Rocket_0)" = 1 ] || { echo "FAILED: the panel lacks the gun or the launcher"; exit 0; }
echo ok
