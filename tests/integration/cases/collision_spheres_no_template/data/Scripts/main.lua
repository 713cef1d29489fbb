dofile("Scripts/testlib.lua")
dofile("data/Systems/alpha/materials.lua")
-- The setting "showBSpheres" is on and no effect "fx_testsphere" exists:
-- the first ship's tree asks for the template and the run ends with the
-- effect library's report.
mesh = mesh or {}
fx = fx or {}
mesh["Deep"] = { path = "data/Systems/alpha", name = "skymodel.cm", Stars = { maxstars = 300, maxbigstars = 20 } }
mesh["lp"] = { adsubobjects = {} }

function updateMeshToEngine(name)
  if name ~= "lp" then return end
  engine_AddVar("mesh", "lp", "TGameMesh")
  engine_SetVar("mesh.lp.path", "models")
  engine_SetVar("mesh.lp.name", "lp")
end

function obj_Tick(ms)
  engine_CreatePlanetSystem("data/Systems/alpha/system.cm")
  print("ok a planet system")
  engine_AddMeshToCache("lp", "ShipClass")
  print("FAILED went on without the template")
  quit()
end
