-- The marker runs: the radar runs' flight scene and radar, the three marker
-- layers under "spaceAH", and an enemy-ship marker pattern of plain fills:
-- a green frame (20 + 10 border square, centred on the marker), a blue
-- 40 x 40 active frame, yellow and red 20 x 20 pointers (margin 10).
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
end

function markEnemy(name)
  engine_Serv("HELPER", "ADD", "ENEMY", engine_GetHex("obj." .. name))
end
