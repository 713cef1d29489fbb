dofile("Scripts/testlib.lua")
dofile("data/Systems/alpha/materials.lua")
mesh = mesh or {}
mesh["Deep"] = { path = "data/Systems/alpha", name = "skymodel.cm" }
local done = false
function obj_Tick(ms)
  if done then return end
  done = true
  local first = engine_CreatePlanetSystem("data/Systems/alpha/system.cm")
  engine_CreatePlanetSystem("data/Systems/alpha/system.cm")
  engine_AddEncounterHelper(first, "meet", 100)
  print("FAILED went on")
  quit()
end
