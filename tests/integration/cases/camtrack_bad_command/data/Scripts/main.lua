dofile("Scripts/testlib.lua")
function beh_Init()
  engine_Execute("cameraPlayer", "fly")
  print("FAILED went on")
end
