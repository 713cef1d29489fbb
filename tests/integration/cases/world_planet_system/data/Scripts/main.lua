dofile("Scripts/testlib.lua")
dofile("data/Systems/alpha/materials.lua")
mesh = mesh or {}
fx = fx or {}
mesh["Deep"] = { path = "data/Systems/alpha", name = "skymodel.cm", Stars = { maxstars = 300, maxbigstars = 20 } }
lines = {}
function iConsole.AddLine(text) lines[#lines + 1] = text end

local done = false
function obj_Tick(ms)
  if done then return end
  done = true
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
  print("ok done")
  quit()
end
