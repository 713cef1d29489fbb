-- A ship "keyer" (tools/make_keyanim_model.py) whose sub-object "pod" plays
-- a two-second key track from the ship's first drawn frame (frame 14 of the
-- feed): print-screen takes frames 14, 64 and 114, at 0 s, 0.5 s and 1 s of
-- it; tools/check_pod.sh reads them.
dofile("Scripts/testlib.lua")

-- The lamp runs' sprite materials and effect library records.
dofile("Scripts/lampslib.lua")

mesh.keyer = { adsubobjects = { "pod" }, path = "models", name = "keyer" }

local shipMeshes = updateMeshToEngine
function updateMeshToEngine(name)
  if name ~= "keyer" then return shipMeshes(name) end
  engine_AddVar("mesh", name, "TGameMesh")
  engine_SetVar("mesh.keyer.path", "models")
  engine_SetVar("mesh.keyer.name", "keyer")
  for k, v in pairs(demoShipMeshes.fighter) do engine_SetVar("mesh.keyer.physic_params." .. k, v) end
end

local frames = 0
function obj_Tick(dt)
  frames = frames + 1
  if frames == 1 then
    engine_ReloadFx()
    loadSystem()
    makeFractions()
    makeObject("keyed1", { spacemodel = "keyer", fraction = "blue", SOClass = "2", max_name = "station" })
    print("ship made")
  end
  if frames >= 250 then quit() end
end
