dofile("Scripts/testlib.lua")
-- Preloads the model into the tree cache, empties the ship cache and runs on
-- for a few frames.
local frames = 0
function obj_Tick(ms)
  frames = frames + 1
  if frames == 1 then
    engine_PreCacheCM("models/hc.cm")
    print("ok preloaded")
    engine_clearCache()
    print("ok cache cleared")
  elseif frames == 5 then
    print("ok ran on")
    quit()
  end
end
