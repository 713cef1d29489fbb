dofile("Scripts/testlib.lua")
function obj_Tick(ms)
  engine_PreCacheCM("models/broken.cm")
  print("FAILED went on")
  quit()
end
