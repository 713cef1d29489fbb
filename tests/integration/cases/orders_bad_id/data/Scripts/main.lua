dofile("Scripts/testlib.lua")
function beh_Init()
  engine_PhCommand("", "stop")
  print("FAILED went on")
end
