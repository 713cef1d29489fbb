-- A ship "rayship" (tools/make_rays_model.py) with the ray group "front":
-- one ray cannon whose beam (a diamond in "checker") sits at the ship's
-- origin. The script ticks every 100 ms (ten frames of 10 ms): it switches
-- the group off at its tick 10 (about frame 100) and on again at its tick 20
-- (about frame 200) through engine_Execute; print-screen takes frames 60,
-- 150 and 250 of the feed; tools/check_beams.sh reads the shots.
dofile("Scripts/testlib.lua")
dofile("Scripts/lampslib.lua")

mesh.rayship = { adsubobjects = {}, path = "models", name = "rayship" }
mesh.beam = { adsubobjects = { "beam" }, path = "models", name = "beam" }

local shipMeshes = updateMeshToEngine
function updateMeshToEngine(name)
  if name ~= "rayship" then return shipMeshes(name) end
  engine_AddVar("mesh", name, "TGameMesh")
  engine_SetVar("mesh.rayship.path", "models")
  engine_SetVar("mesh.rayship.name", "rayship")
  for k, v in pairs(demoShipMeshes.fighter) do engine_SetVar("mesh.rayship.physic_params." .. k, v) end
  -- The ray model is a record of the mesh table too.
  engine_AddVar("mesh", "beam", "TGameMesh")
  engine_SetVar("mesh.beam.path", "models")
  engine_SetVar("mesh.beam.name", "beam")
  engine_AddVar("mesh.rayship.rays", "front", "TBaseGameObjectList")
  engine_AddVar("mesh.rayship.rays.front", "r1", "TGameObjectStringParam")
  engine_SetVar("mesh.rayship.rays.front.r1", "mesh:beam01")
end

local frames = 0
function obj_Tick(dt)
  frames = frames + 1
  if frames == 1 then
    engine_ReloadFx()
    loadSystem()
    makeFractions()
    makeObject("rays1", { spacemodel = "rayship", fraction = "blue", SOClass = "2", max_name = "station" })
    print("ship made")
  end
  if frames == 10 then
    engine_Execute("obj.rays1", "offRayGroup", "front")
    print("beams off")
  end
  if frames == 20 then
    engine_Execute("obj.rays1", "onRayGroup", "front")
    print("beams on")
  end
  if frames >= 32 then quit() end
end
