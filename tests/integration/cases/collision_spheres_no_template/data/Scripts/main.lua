dofile("Scripts/testlib.lua")
dofile("Scripts/collisionlib.lua")
-- The setting "showBSpheres" is on and no effect "fx_testsphere" exists:
-- the first ship's tree asks for the template and the run ends with the
-- effect library's report.

function obj_Tick(ms)
  engine_CreatePlanetSystem("data/Systems/alpha/system.cm")
  print("ok a planet system")
  engine_AddMeshToCache("lp", "ShipClass")
  print("FAILED went on without the template")
  quit()
end
