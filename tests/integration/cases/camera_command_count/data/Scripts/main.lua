dofile("Scripts/testlib.lua")
function beh_Init()
  engine_SetCameraCommand(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11)
  print("FAILED went on")
end
