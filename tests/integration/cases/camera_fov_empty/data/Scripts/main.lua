dofile("Scripts/testlib.lua")
function beh_Init()
  engine_CameraSetFOV("")
  print("FAILED went on")
end
