-- A campaign of two parts in the generated planet system: locations "a" (a
-- group of two generated ships) and "b" (a trigger, "mission:start"), and
-- the script side of the world loading over the real engine functions.
dofile("Scripts/testlib.lua")
dofile("Scripts/objectslib.lua")

local sys = "data/Systems/alpha/"
player = player or {}
function updatePlayerShip() end
function updateLocSpheres(s) end
function updateGlobalHelpers(s) end
function updateLocalHelpers(s, l, hex) end
function loadLocationFiles(l) end
function createGlobalObj(t) end
function toBlack(code) end
function realLoadLocation(l) end
camera = { fluctuation = function() end }
function CreateObj(t)
  makeObject(t.id, { spacemodel = "fighter", max_name = "gate", location = t.location })
end
function addTrigger(t)
  engine_AddVar("obj", t.id, "TGameObject")
  engine_SetVar("obj." .. t.id .. ".location", t.location or "")
end
function addPlayerShip()
  makeObject("pship", { spacemodel = "fighter", max_name = "gate", location = "b" })
  engine_SetVar("player.ship", "pship")
end
function loadScene(id, save) engine_Execute("scene." .. id .. ".load") end
started = {}
loc = {}
for _, l in ipairs({"a", "b"}) do
  loc[l .. "_npc"] = function() end
  loc[l .. "_startscript"] = function() started[#started + 1] = l end
end

-- Whether "obj" holds a child of that name.
function has(name)
  for _, n in ipairs(loadstring("return " .. engine_GetTable("obj"))()) do
    if n == name then return true end
  end
  return false
end

function makeCampaign()
  engine_AddVar("scene", "sys", "TGameSubsystem")
  engine_SetVar("scene.sys.mesh", sys .. "system.cm")
  for l, mesh in pairs({ a = "location.cm", b = "location2.cm" }) do
    engine_AddVar("scene.sys.locations", l, "TGameLocation")
    engine_SetVar("scene.sys.locations." .. l .. ".mesh", sys .. mesh)
    engine_SetVar("scene.sys.locations." .. l .. ".isNormalLocation", "1")
    engine_SetVar("scene.sys.locations." .. l .. ".loaded", "1")
  end
  engine_AddVar("scene.sys.locations.a.helpers.gen", "w", "TBaseGameObjectList")
  engine_AddVar("scene.sys.locations.a.helpers.gen.w", "1", "TGameObjectIntParam")
  engine_AddVar("scene.sys.locations.a.helpers.gen.w", "2", "TGameObjectIntParam")
  engine_AddVar("scene.sys.locations.b.helpers.trigger", "gateway", "TGameObjectIntParam")
  for id, n in pairs({ p1 = "1", p2 = "2" }) do
    engine_AddVar("parts", id, "TGamePart")
    engine_SetVar("parts." .. id .. ".sceneId", "sys")
    engine_SetVar("parts." .. id .. ".partNumber", n)
  end
end
