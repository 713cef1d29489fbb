dofile("Scripts/testlib.lua")
function beh_Init()
  engine_SetCameraParams("x")
  print("FAILED went on")
end
