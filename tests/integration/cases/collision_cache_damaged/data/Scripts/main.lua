dofile("Scripts/testlib.lua")
dofile("Scripts/collisionlib.lua")
-- The model's collision cache was cut short (a crash, a full disk): the
-- ship is built from the model all the same and the cache written again
-- whole, so the next ship reads it without a word.

local function size(path)
  local f = io.open(path, "rb")
  if not f then return 0 end
  local n = f:seek("end")
  f:close()
  return n
end

function obj_Tick(ms)
  check(engine_CreatePlanetSystem("data/Systems/alpha/system.cm") ~= 0, "a planet system")
  local cut = size("models/lp.cm2")
  engine_AddMeshToCache("lp", "ShipClass")
  check(size("models/lp.cm2") > cut, "the cut cache written again")
  engine_clearCache()
  engine_AddMeshToCache("lp", "ShipClass")
  print("ok two ships built")
  quit()
end
