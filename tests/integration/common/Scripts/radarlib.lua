-- The radar runs: the flight scene with the HUD's radar panel 200 x 200 at
-- (412, 560) over an opaque black fill, a radar label pattern in green
-- ahead and half-transparent red behind, and enemies placed along the
-- player's ship's own axis or at the system's helpers.
dofile("Scripts/flightlib.lua")
dofile("Scripts/controls.lua")

radarPanel = { left = 412, top = 560, size = 200 }

function radarScreen()
  engine_Desktop("update", "Radar", "LEFT", tostring(radarPanel.left), "TOP", tostring(radarPanel.top),
                 "WIDTH", tostring(radarPanel.size), "HEIGHT", tostring(radarPanel.size), "COLOR", "FF000000")
  -- The pattern itself stays hidden: its copies show themselves in range.
  addControl("desktop->RadarLabel_enemy", "TRadarNode", {
    IMAGE = "radar_dot", SELECTEDIMAGE = "radar_dot", IMAGECOLOR = "FF00FF00", BACKCOLOR = "80FF0000",
    IMAGESIZE = 15, BACKIMAGESIZE = 7, VISIBLE = 0,
  })
end

-- A red fighter at d along the player's ship's x axis (behind for d < 0),
-- or at the helper given.
function enemyAt(name, d, helper)
  if not helper then
    helper = "h_" .. name
    engine_AddEncounterHelper(engine_GetVar("obj.playership1.hex"), helper, d)
  end
  makeObject(name, { spacemodel = "fighter", fraction = "red", SOClass = "2", max_name = helper })
end

function radarAdd(name)
  engine_Serv("RADAR", "ADD", "RadarLabel_enemy", engine_GetHex("obj." .. name))
end

-- The tactical map 300 x 300 at (100, 100) over an opaque black fill, and
-- under a hidden holder its patterns: a yellow object marker (its icon
-- from the object's "list_icon") and a red 6 x 6 plain mark.
mapPanel = { left = 100, top = 100, size = 300 }

function mapScreen()
  engine_Desktop("update", "Map", "LEFT", tostring(mapPanel.left), "TOP", tostring(mapPanel.top),
                 "WIDTH", tostring(mapPanel.size), "HEIGHT", tostring(mapPanel.size), "COLOR", "FF000000")
  addControl("desktop->MapPatterns", "TMegaButton", { VISIBLE = 0 })
  addControl("MapPatterns->MapLabel_ship", "TMapNode", { IMAGEWIDTH = 8, IMAGEHEIGHT = 8, IMAGECOLOR = "FFFFFF00" })
  addControl("MapPatterns->MapLabel_base", "TMegaButton", { WIDTH = 6, HEIGHT = 6, COLOR = "FFFF0000" })
end

-- The object's map icon.
function mapIcon(name, picture)
  engine_AddVar("obj." .. name, "list_icon", "TGameObjectStringParam")
  engine_SetVar("obj." .. name .. ".list_icon", picture)
end
