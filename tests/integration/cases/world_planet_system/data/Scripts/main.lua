dofile("Scripts/testlib.lua")
dofile("data/Systems/alpha/materials.lua")
mesh = mesh or {}
fx = fx or {}
mesh["Deep"] = { path = "data/Systems/alpha", name = "skymodel.cm", Stars = { maxstars = 300, maxbigstars = 20 } }
lines = {}
function iConsole.AddLine(text) lines[#lines + 1] = text end

function FirstTick()
  local sys = "data/Systems/alpha/system.cm"
  local first = engine_CreatePlanetSystem(sys)
  local second = engine_CreatePlanetSystem(sys)
  check(first ~= second and second ~= 0, "two planet systems")
  local n = 0
  for _, l in ipairs(lines) do
    if string.find(l, "engine_CreatePlanetSystem: , " .. sys, 1, true) then n = n + 1 end
  end
  check(n == 2, "two console lines")
  check(engine_IsHelper("WayPoint") == 0, "WayPoint is the root's, not the system's")
  print("ok one WayPoint after two systems")
  local list = engine_GetPlanetSystemHelpersList()
  print("helpers " .. list)
  check(string.find(list, "gate#", 1, true) ~= nil and string.find(list, "fog_", 1, true) == nil, "the system's helpers")
  local spheres = engine_GetLocationsBSphereList()
  print("spheres " .. spheres)
  check(string.find(spheres, "rock#", 1, true) ~= nil and string.find(spheres, "fog_zone", 1, true) == nil, "the spheres")
  local gate = engine_GetUniversalHelperHex("gate")
  local east = engine_GetUniversalHelperHex("east")
  local north = engine_GetUniversalHelperHex("north")
  check(engine_GetHelperRange(gate, east) == 2, "range 2.5 is 2")
  check(engine_GetHelperRange(gate, north) == 4, "range 3.5 is 4")
  local loc = engine_LoadLocation("data/Systems/alpha/location.cm")
  check(loc ~= 0, "a location")
  check(engine_IsHelper("dock") == 0 and engine_IsHelper("dock", loc) == 1, "a location's own helper")
  check(engine_GetUniversalHelperHex("dock", loc) ~= 0, "the location's helper by handle")
  check(engine_GetLocationHelpersList(loc) == "dock#", "the location's list")
  engine_AssignLocationToUHelper(loc, "station")
  engine_AssignLocationToBru(loc, engine_GetUniversalHelperHex("station"))
  check(engine_GetObjRadius(engine_GetUniversalHelperHex("rock")) > 120, "a radius")
  engine_DelGlobalHelper(east)
  check(string.find(engine_GetPlanetSystemHelpersList(), "_deleted_east#", 1, true) ~= nil, "a released helper stays listed")
  engine_ReloadEnvironment()
  engine_ReloadTexture("Stars/skystar")
  engine_DeleteEnvObj("x", 1)
  engine_Dump()
  check(length(mesh["Deep"].Stars) == 2, "length over all entries")
  BuildShip()
end

-- A ship of the generated model (models/hc.cm) built into the caches while
-- the planet system is loaded: the game's mesh table asks the scripts for
-- "hc" once, the builder runs to its last step (the sub-object list, read
-- through length), and the unit it built is dropped at once.
asked = {}
function updateMeshToEngine(name)
  asked[#asked + 1] = name
  if name ~= "hc" then return end
  engine_AddVar("mesh", "hc", "TGameMesh")
  engine_SetVar("mesh.hc.path", "models")
  engine_SetVar("mesh.hc.name", "hc")
end
mesh["hc"] = { adsubobjects = { "base_lod_50", "no_such_object" } }
subListReads = 0
local countEntries = length
function length(t)
  if t == mesh["hc"].adsubobjects then subListReads = subListReads + 1 end
  return countEntries(t)
end

function BuildShip()
  engine_AddMeshToCache("hc", "ShipClass")
  print("ship built: asked " .. table.concat(asked, ",") .. ", sub-object lists read " .. subListReads)
  check(table.concat(asked, ",") == "hc", "the mesh table asked for hc once")
  check(subListReads == 1, "the builder reached the sub-objects")
  check(engine_GetVar("mesh.hc.path") == "models" and engine_GetVar("mesh.hc.name") == "hc", "the ship's mesh record")
  engine_AddMeshToCache("hc", "ShipClass")
  check(table.concat(asked, ",") == "hc" and subListReads == 2, "a second ship of hc asked nothing again")
  check(engine_IsHelper("WayPoint") == 0 and string.find(engine_GetPlanetSystemHelpersList(), "gate#", 1, true) ~= nil,
        "the planet system untouched by the ships")
  engine_clearCache()
  print("ok ship cache cleared")
  shipFrames = 0
end

-- A few drawn frames after the ships: nothing of the dropped units is drawn
-- or touched.
function obj_Tick(ms)
  if not done then
    done = true
    FirstTick()
    engine_EnableRender("1")
    return
  end
  shipFrames = shipFrames + 1
  if shipFrames == 3 then
    print("ok drew on after the ships")
    print("ok done")
    quit()
  end
end
