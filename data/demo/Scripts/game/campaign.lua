-- The demo's campaign: part 1 "opening" is the cut-scene, a planet system
-- ("scene.opening") holding one cut-scene location with its subtitles and a
-- small cast; part 2 "alpha" is the world, the same planet system
-- ("scene.alpha") with two locations, the outpost and the field, whose
-- "mission:start" the player's ship starts at. Loading a part loads its
-- subsystem (the engine's world loading), which calls the script side
-- below. The generated files come from tools/yorv-worldgen.
local system = "data/Systems/alpha/"
player = player or {}
-- The data path the cut-scenes' subtitle files are named from.
paths = paths or {}
paths.data = paths.data or "data/"

local function set(path, fields)
  for k, v in pairs(fields) do engine_SetVar(path .. "." .. k, v) end
end

-- A subsystem on the generated system and its locations ({name, fields}
-- in loading order), each loaded with it.
local function subsystem(id, locations)
  engine_AddVar("scene", id, "TGameSubsystem")
  engine_SetVar("scene." .. id .. ".mesh", system .. "system.cm")
  for _, l in ipairs(locations) do
    local name, fields = l[1], l[2]
    local list = "scene." .. id .. ".locations"
    engine_AddVar(list, name, "TGameLocation")
    set(list .. "." .. name, fields)
    engine_SetVar(list .. "." .. name .. ".loaded", "1")
  end
end

function DemoCampaign()
  subsystem("opening", { { "opening", { mesh = system .. "location.cm", isCutScene = "1",
                                         subtitles = "subtitles/opening.txt" } } })
  -- The cut-scene's cast beside the player's ship: made by CreateObj.
  for _, name in ipairs({ "cast_crate", "cast_red" }) do
    engine_AddVar("scene.opening.locations.opening.helpers.gen", name, "TGameObjectIntParam")
  end
  -- Plain locations, not "normal" ones: a normal location's start hands the
  -- ship to the player's controls, and the demo steers it by orders.
  subsystem("alpha", { { "outpost", { mesh = system .. "location.cm" } },
                       { "field", { mesh = system .. "location2.cm" } } })
  for id, n in pairs({ opening = "1", alpha = "2" }) do
    engine_AddVar("parts", id, "TGamePart")
    set("parts." .. id, { sceneId = id, partNumber = n })
  end
  DemoNextPart()
end

-- The part after the current one (the first at the start). The current
-- subsystem unloads first: its locations stay on the player's list of loaded
-- ones otherwise, and that list, not the flags, picks what the next loads.
function DemoNextPart()
  if player.subsystem and engine_IsVar("scene." .. player.subsystem) == 1 then
    engine_Execute("scene." .. player.subsystem .. ".unload")
  end
  engine_Execute("parts", "loadPart", engine_Execute("parts", "getNextPartId"))
end

-- The parts list loads a part's scene through this.
function loadScene(id)
  if engine_IsVar("scene." .. id) ~= 1 or not demoHasFile(system .. "system.cm") then return end
  dofile(system .. "materials.lua")
  DemoEffects()
  engine_Execute("scene." .. id .. ".load")
end

-- The cut-scene's cast, by helper name: where each stands in the system
-- (names of their own: none outlives the part under a world ship's name).
local cast = {
  cast_crate = { spacemodel = "crate", SOClass = "5", max_name = "station" },
  cast_red = { spacemodel = "fighter", SOClass = "2", max_name = "patrol" },
}
-- Without the generated models (tools/make_demo_data.py) there is no cast
-- and no cut-scene.
local function models() return demoHasFile("models/ship.cm") and demoHasFile("models/playership.cm") end
function CreateObj(t)
  local fields = cast[t.id]
  if not fields or not models() then return end
  engine_AddVar("obj", t.id, "TGameObject")
  set("obj." .. t.id, fields)
  engine_SetVar("obj." .. t.id .. ".location", t.location or "")
end

-- The player's ship: in the cut-scene an actor at the gate; in the world
-- the whole world comes with it (Scripts/main.lua).
function addPlayerShip()
  if player.subsystem == "alpha" then
    DemoWorld()
    return
  end
  if not models() then return end
  engine_AddVar("obj", "cast_ship", "TGameObject")
  set("obj.cast_ship", { spacemodel = "playership", SOClass = "2", max_name = "gate", location = "opening" })
end

-- The demo's locations have no trigger zones and no planets of their own:
-- triggers are only noted.
demoTriggers = {}
function addTrigger(t) demoTriggers[t.id] = t end
function createGlobalObj(t) end
function updateLocSpheres(sub) end
function updateGlobalHelpers(sub) end
function updateLocalHelpers(sub, name, hex) end
function loadLocationFiles(name) end
-- No fade and no letterbox: the code runs at once.
function toBlack(code)
  if type(code) ~= "string" then return end
  local f = loadstring(code)
  if f then f() end
end
function toWideScreen() end
function realLoadLocation(name)
  engine_Execute("scene." .. tostring(player.subsystem) .. ".locations." .. name .. ".load")
end
camera = camera or {}
-- The demo's eye does not shake.
function camera.fluctuation() end

-- The locations' scripts: the cut-scene's starts the opening shots
-- (Scripts/game/opening.lua).
loc = loc or {}
for _, name in ipairs({ "opening", "outpost", "field" }) do
  loc[name .. "_npc"] = function() end
  loc[name .. "_startscript"] = function() end
end
-- Without a cast there is no cut-scene to play: on to the world part.
loc.opening_startscript = function()
  if models() then demo_opening_cue = true else demo_next_part = true end
end
-- Each start clears the camera's tracks: the flyby (Scripts/main.lua) is
-- recorded again after it.
loc.outpost_startscript = function() DemoFlyby() end
loc.field_startscript = function() DemoFlyby() end
