-- A frame pattern without a three-letter extension.
dofile("Scripts/testlib.lua")
fx = { puff = { id = "puff", type = "particle", textures = "fx/puff0000" } }
local done = false
function obj_Tick(ms)
  if done then return end
  done = true
  engine_ReloadFx()
  print("FAILED went on")
  quit()
end
