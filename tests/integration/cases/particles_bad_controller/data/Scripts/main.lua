-- A particle template naming a colour controller the engine does not know.
dofile("Scripts/testlib.lua")
fx = { cloud = { id = "cloud", type = "particle", ColorController = "Rainbow" } }
local done = false
function obj_Tick(ms)
  if done then return end
  done = true
  engine_ReloadFx()
  print("FAILED went on")
  quit()
end
