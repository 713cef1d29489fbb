dofile("Scripts/testlib.lua")
function obj_Tick(ms)
  engine_BitMapList("CLEAR")
  print("cleared")
  -- Commands are compared with their letter case.
  engine_BitMapList("clear")
end
