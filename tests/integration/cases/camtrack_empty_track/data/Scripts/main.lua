dofile("Scripts/testlib.lua")
function beh_Init()
  engine_Execute("cameraPlayer", "newTrack", "t")
  engine_Execute("cameraPlayer", "play")
  print("FAILED went on")
end
