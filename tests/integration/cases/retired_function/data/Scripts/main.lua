dofile("Scripts/testlib.lua")
function obj_Tick(ms)
  engine_GetScope("ship1")
  print("after")
end
