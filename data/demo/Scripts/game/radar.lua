-- The radar and the tactical map of the HUD screen (data/demo/Scripts/hud.lua
-- makes "Radar" and "Map" without a size). The radar sits at the bottom
-- centre: every ship of the demo shows on it as a square placed by its
-- direction from the camera, full size in front, small and faint behind,
-- hidden beyond 50000, ringed while selected; it turns with the ship. The
-- map at the top right shows the gate's surroundings from above with a
-- mark for each ship and a plain mark at the gate. Pictures come from
-- tools/make_demo_data.py (textures/hud).

-- The radar label patterns the radar marks are copied from, by kind (the
-- helper markers' radar marks use these four names), and the map's.
local function radarPatterns()
  addControl("desktop->RadarPatterns", "TMegaButton", { VISIBLE = 0 })
  local kinds = {
    RadarLabel_enemy = "FFFF4040", RadarLabel_friend = "FF40A0FF",
    RadarLabel_Waypoint = "FFFFE040", RadarLabel_ShipWaypoint = "FFFFE040",
  }
  for name, colour in pairs(kinds) do
    addControl("RadarPatterns->" .. name, "TRadarNode", {
      IMAGE = "hud/radar_dot", SELECTEDIMAGE = "hud/radar_selected", IMAGECOLOR = colour,
      BACKCOLOR = "60" .. string.sub(colour, 3), IMAGESIZE = 9, BACKIMAGESIZE = 5,
    })
  end
  addControl("RadarPatterns->MapLabel_ship", "TMapNode", { IMAGEWIDTH = 6, IMAGEHEIGHT = 6, IMAGELEFT = -3,
                                                          IMAGETOP = -3, IMAGECOLOR = "FFFFFFFF" })
  addControl("RadarPatterns->MapLabel_gate", "TMegaButton", { LEFT = -2, TOP = -2, WIDTH = 5, HEIGHT = 5,
                                                             COLOR = "FF60FF90" })
end

function DemoRadarScreen()
  engine_Desktop("update", "Radar", "LEFT", "432", "TOP", "598", "WIDTH", "160", "HEIGHT", "160",
                 "IMAGE", "hud/radar_back", "IMAGEWIDTH", "160", "IMAGEHEIGHT", "160", "IMAGECOLOR", "C0FFFFFF")
  engine_Desktop("update", "Map", "LEFT", "824", "TOP", "16", "WIDTH", "184", "HEIGHT", "184")
  engine_Desktop("update", "TacticMap", "LEFT", "824", "TOP", "16", "WIDTH", "184", "HEIGHT", "184",
                 "IMAGE", "hud/tactic_map", "IMAGEWIDTH", "184", "IMAGEHEIGHT", "184", "IMAGECOLOR", "C0FFFFFF")
  radarPatterns()
end

-- The map's transform: 2 world units a map unit, the gate at the map's
-- centre (92, 92), +y up. The picture is set on TacticMap itself too: the
-- map gives it its picture only once a location loader has bound it.
local demoMapSize = 2
local function showMap()
  engine_Serv("MAP", "SET", "hud/tactic_map", tostring(92 * demoMapSize), tostring(-92 * demoMapSize), "0",
              tostring(demoMapSize))
  engine_Serv("MAP", "ADD", "mapGate", "MapLabel_gate", "", "92", "92")
end

-- Each ship goes on the radar and the map once it has its body; a ship
-- destroyed later takes its marks with it. A ship made again under its
-- name (the fight's restart, Scripts/game/restart.lua) has a new handle
-- and is marked again.
local demoRadarShips = {
  playership1 = false, red1 = "RadarLabel_enemy", red2 = "RadarLabel_enemy",
  blue1 = "RadarLabel_friend", blue2 = "RadarLabel_friend", station1 = "RadarLabel_enemy",
  -- The container the station guards, marked as a point to fly to.
  crate1 = "RadarLabel_Waypoint",
}
local demoRadarDone = {}
function DemoRadarTick()
  if not demo_radar_screen then
    demo_radar_screen = true
    -- The pictures come with the generated data: without them, no radar.
    local f = io.open("textures/hud/radar_dot.bmp", "rb")
    if not f then
      demo_radar_off = true
      return
    end
    f:close()
    DemoRadarScreen()
    showMap()
  end
  if demo_radar_off then return end
  for name, pattern in pairs(demoRadarShips) do
    local path = "obj." .. name
    local hex = engine_IsVar(path) == 1 and engine_GetVar(path .. ".hex") or "0"
    if hex ~= "0" and demoRadarDone[name] ~= hex then
      demoRadarDone[name] = hex
      if pattern then engine_Serv("RADAR", "ADD", pattern, engine_GetHex(path)) end
      engine_Serv("MAP", "ADD", "map_" .. name, "MapLabel_ship", name)
    end
  end
end
