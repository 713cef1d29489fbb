-- A camera-distance controller without its factor.
dofile("Scripts/testlib.lua")
fx = { cloud = { id = "cloud", type = "particle", ColorController = "CameraDist" } }
local done = false
function obj_Tick(ms)
  if done then return end
  done = true
  engine_ReloadFx()
  print("FAILED went on")
  quit()
end
