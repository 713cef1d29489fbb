dofile("Scripts/testlib.lua")
dofile("data/Systems/alpha/materials.lua")
-- Two ships of a model with spheres and a low-poly object, built into the
-- caches while a planet system is loaded: the first cuts the collision
-- meshes and writes the cache beside the model, the second copies the
-- model's prepared tree. Then the caches are cleared and the game runs on.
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

function exists(path)
  local f = io.open(path, "rb")
  if f then f:close() return true end
  return false
end

local frames = 0
function obj_Tick(ms)
  frames = frames + 1
  if frames == 1 then
    check(engine_CreatePlanetSystem("data/Systems/alpha/system.cm") ~= 0, "a planet system")
    check(not exists("models/lp.cm2"), "no cache before the first ship")
    engine_AddMeshToCache("lp", "ShipClass")
    check(exists("models/lp.cm2"), "the cache beside the model")
    engine_AddMeshToCache("lp", "ShipClass")
    print("ok two ships built")
    engine_clearCache()
    print("ok cache cleared")
    engine_EnableRender("1")
  elseif frames == 5 then
    check(exists("models/lp.cm2"), "the cache stays")
    print("ok ran on")
    quit()
  end
end
