dofile("Scripts/testlib.lua")
dofile("data/Systems/alpha/materials.lua")
mesh = mesh or {}
mesh["Deep"] = { path = "data/Systems/alpha", name = "skymodel.cm" }
local done = false
function obj_Tick(ms)
  if done then return end
  done = true
  engine_CreatePlanetSystem("data/Systems/alpha/system.cm")
  local loc = engine_LoadLocation("data/Systems/alpha/location.cm")
  engine_onObjForsage(loc)
  print("FAILED went on")
  quit()
end
