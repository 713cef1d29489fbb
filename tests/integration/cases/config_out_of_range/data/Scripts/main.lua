-- config.bin has the right size but a garbled width and depth format: the
-- game starts with the setup tool's values for those two.
dofile("Scripts/testlib.lua")
function beh_Init() end
function obj_Tick()
  print("ok the game runs")
  quit()
end
