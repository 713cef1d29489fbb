-- Markers on the HUD screen (the marker layer "spaceAH" of
-- data/demo/Scripts/hud.lua, at size 0): every ship of the demo's world is
-- marked once it has its body, red for the hostile ones and blue for the
-- wing, each with its mark on the radar; the crate the station guards is a
-- yellow waypoint; every mine the player lays gets a small green marker.
-- A marker is an outline on the ship, a pointer at the screen's edge (or on
-- the ellipse behind) when the ship is off screen, and a larger frame with
-- the ship's name while it is the target. Hot keys: T the next enemy, Y the
-- nearest, U the one nearest the screen centre (M or V matches its speed).

-- The kinds' patterns: the frame, the active frame with the name above it,
-- and the two pointers (16 wide: the edge inset is 8). "update" finds a
-- control by its name alone, and every pattern has parts of the same four
-- names: each part is copied from a look of its own name instead.
local function markerPattern(name, class, colour, values)
  local frame = "FF" .. colour
  local looks = {
    HelperFrame = { COLOR = "00000000", FRAMECOLOR = frame },
    ActiveFrame = { LEFT = -24, TOP = -24, WIDTH = 48, HEIGHT = 48, COLOR = "30" .. colour, FRAMECOLOR = frame,
                    TEXTWIDTH = 200, TEXTLEFT = -76, TEXTCOLOR = "FFFFFFFF", ALPHATIME = 250 },
    HelperPointer = { LEFT = -8, TOP = -8, WIDTH = 16, HEIGHT = 16, COLOR = "C0" .. colour },
    ActivePointer = { LEFT = -8, TOP = -8, WIDTH = 16, HEIGHT = 16, COLOR = frame, FRAMECOLOR = "FFFFFFFF" },
  }
  -- The waypoint's frame keeps its own size (the other kinds size theirs).
  if class == "TAHWaypoint" then
    for k, v in pairs({ LEFT = -12, TOP = -12, WIDTH = 24, HEIGHT = 24 }) do looks.HelperFrame[k] = v end
  end
  addControl("MarkerPatterns->" .. name, class, values)
  for _, part in ipairs({ "HelperFrame", "ActiveFrame", "HelperPointer", "ActivePointer" }) do
    local look = "look_" .. name .. "_" .. part
    addControl("MarkerPatterns->" .. look, "TMegaButton", looks[part])
    addControl(name .. "->" .. part .. "(" .. look .. ")", "TMegaButton", {})
  end
end

function DemoMarkersScreen()
  for _, name in ipairs({ "WaypointAHLayer", "FriendAHLayer", "EnemyAHLayer" }) do
    addControl("spaceAH->" .. name, "TMegaButton", {})
  end
  addControl("desktop->MarkerPatterns", "TMegaButton", { VISIBLE = 0 })
  local ships = { WIDTH = 40, HEIGHT = 40, MAXDIST = 60000, MINRADIUS = 24, MAXRADIUS = 64 }
  markerPattern("TESHelper", "TEnemyShipHelper", "FF4040", ships)
  markerPattern("TFSHelper", "TShipHelper", "40A0FF", ships)
  markerPattern("TWPHelper", "TAHWaypoint", "FFE040", { WIDTH = 40, HEIGHT = 40, MINDIST = 150, FADEDIST = 600 })
  markerPattern("TMineHelper", "TMineHelper", "60FF90", { WIDTH = 20, HEIGHT = 20, MAXDIST = 5000, MINRADIUS = 10,
                                                          MAXRADIUS = 16 })
end

-- The demo's ships by kind.
local demoMarked = {
  red1 = "ENEMY", red2 = "ENEMY", station1 = "ENEMY", blue1 = "FRIEND", blue2 = "FRIEND", crate1 = "WAYPOINT",
}
local demoMarkDone = {}

local function markerKeys()
  for key, command in pairs({ T = "NEXTENEMY", Y = "NEARESTENEMY", U = "CENTRALENEMY" }) do
    engine_Desktop("insert", "markerKey" .. key, "desktop", "", "THotKeyNode")
    engine_Desktop("update", "markerKey" .. key, "HOTKEY", key,
                   "ONKEYDOWN", string.format("PilotServ(%q, %q)", "TARGET", command))
  end
end

function DemoMarkersTick()
  if not demo_world or demo_markers_off then return end
  if not demo_markers_screen then
    demo_markers_screen = true
    DemoMarkersScreen()
    markerKeys()
    -- Laid mines announce themselves here (weapons.lua keeps its list).
    local announce = iActiveHelpers and iActiveHelpers.i_AddMineAHHers
    if announce then
      iActiveHelpers.i_AddMineAHHers = function(handle)
        announce(handle)
        engine_Serv("HELPER", "ADD", "FRIENDMINE", handle)
      end
    end
  end
  for name, kind in pairs(demoMarked) do
    local path = "obj." .. name
    -- By handle: a ship made again under its name is marked again.
    local hex = engine_IsVar(path) == 1 and engine_GetVar(path .. ".hex") or "0"
    if hex ~= "0" and demoMarkDone[name] ~= hex then
      demoMarkDone[name] = hex
      engine_Serv("HELPER", "ADD", kind, engine_GetHex(path))
    end
  end
end

-- The ship coming for the player becomes the target when the player has none:
-- its marker turns to the red target frame with its name, where the player sees
-- what comes at him before he has found a key.
function DemoMarkAttacker(name)
  local hex = engine_IsVar("obj." .. name) == 1 and engine_GetVar("obj." .. name .. ".hex") or "0"
  if hex == "0" or demoMarkDone[name] ~= hex or engine_GetVar("player.selected") ~= "" then return end
  engine_Serv("TARGET", "SETID", name)
  if DemoTargetReadouts then DemoTargetReadouts() end
end
