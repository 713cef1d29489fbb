-- The runs of ships with collision data: the generated planet system and
-- the model "lp" (models/lp.cm, from tools/make_collision_model.py) in the
-- game's mesh table.
dofile("data/Systems/alpha/materials.lua")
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
