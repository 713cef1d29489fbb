-- A ship whose nozzle names a helper its model lacks: the build reports it
-- and the game ends.
dofile("Scripts/testlib.lua")
dofile("Scripts/objectslib.lua")
fx["fx_simple_lamp"] = { id = "fx_simple_lamp", type = "particle" }
fx["jt"] = { id = "jt", type = "nozzlejet", lifetime = 0.5, color = "FF0000FF", thickness = 0.4 }

local shipMesh = updateMeshToEngine
function updateMeshToEngine(name)
  shipMesh(name)
  if name ~= "fighter" then return end
  engine_AddVar("mesh.fighter.nozzles", "n1", "TGameMeshNozzle")
  engine_SetVar("mesh.fighter.nozzles.n1.helper_name", "exhaust")
  engine_SetVar("mesh.fighter.nozzles.n1.fx_name", "jt")
end

local frames = 0
function obj_Tick(ms)
  frames = frames + 1
  if frames == 20 then
    print("FAILED went on")
    quit()
  end
  if frames ~= 1 then return end
  engine_ReloadFx()
  loadSystem()
  makeFractions()
  makeObject("s1", { spacemodel = "fighter", fraction = "red", SOClass = "2", max_name = "station" })
end
