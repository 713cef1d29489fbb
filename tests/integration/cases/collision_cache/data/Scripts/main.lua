dofile("Scripts/testlib.lua")
dofile("Scripts/collisionlib.lua")
-- Two ships of a model with spheres and a low-poly object, built into the
-- caches while a planet system is loaded: the first cuts the collision
-- meshes and writes the cache beside the model, the second copies the
-- model's prepared tree. Then the caches are cleared and the game runs on.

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
