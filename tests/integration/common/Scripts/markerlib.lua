-- The marker runs: the radar runs' flight scene and radar, the three marker
-- layers under "spaceAH", a marker pattern of each kind in plain fills:
-- a green frame (20 + 10 border square, centred on the marker), a blue
-- 40 x 40 active frame, yellow and red 20 x 20 pointers (margin 10); the
-- radar label patterns of every kind; play_ex counting the lock sounds.
dofile("Scripts/radarlib.lua")

function markerScreen()
  radarScreen()
  for _, name in ipairs({ "WaypointAHLayer", "FriendAHLayer", "EnemyAHLayer" }) do
    addControl("spaceAH->" .. name, "TMegaButton", {})
  end
  addControl("desktop->MarkerPatterns", "TMegaButton", { VISIBLE = 0 })
  addControl("MarkerPatterns->TESHelper", "TEnemyShipHelper", {
    WIDTH = 40, HEIGHT = 40, MAXDIST = 1000000, MINRADIUS = 20, MAXRADIUS = 60,
  })
  addControl("TESHelper->HelperFrame", "TMegaButton", { COLOR = "FF00FF00" })
  addControl("TESHelper->ActiveFrame", "TMegaButton", {
    LEFT = -20, TOP = -20, WIDTH = 40, HEIGHT = 40, COLOR = "FF0000FF", ALPHATIME = 50,
  })
  addControl("TESHelper->HelperPointer", "TMegaButton", { LEFT = -10, TOP = -10, WIDTH = 20, HEIGHT = 20,
                                                          COLOR = "FFFFFF00" })
  addControl("TESHelper->ActivePointer", "TMegaButton", { LEFT = -10, TOP = -10, WIDTH = 20, HEIGHT = 20,
                                                          COLOR = "FFFF0000" })
  -- The other kinds as copies of it (a part's name is found once on the
  -- whole screen, so each part is set up only there).
  local kinds = {
    TFSHelper = "TShipHelper", TNSHelper = "TShipHelper", TMineHelper = "TMineHelper",
    TEnemyRocketHelper = "TRocketHelper",
  }
  for pattern, class in pairs(kinds) do
    addControl("MarkerPatterns->" .. pattern .. "(TESHelper)", class, {
      WIDTH = 40, HEIGHT = 40, MAXDIST = 1000000, MINRADIUS = 20, MAXRADIUS = 60,
    })
  end
  addControl("MarkerPatterns->TWPHelper(TESHelper)", "TAHWaypoint", { WIDTH = 40, HEIGHT = 40, FADEDIST = 100 })
  for _, name in ipairs({ "RadarLabel_friend", "RadarLabel_Waypoint", "RadarLabel_ShipWaypoint" }) do
    addControl("desktop->" .. name, "TRadarNode", { IMAGE = "radar_dot", VISIBLE = 0 })
  end
  -- The lock sound, counted.
  i_sound = i_sound or {}
  i_sound.event_target_lock = "target_lock"
  lockSounds = 0
  function play_ex(name)
    if name == "target_lock" then lockSounds = lockSounds + 1 end
  end
end

function markEnemy(name)
  engine_Serv("HELPER", "ADD", "ENEMY", engine_GetHex("obj." .. name))
end
