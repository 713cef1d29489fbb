dofile("Scripts/testlib.lua")
function beh_Init()
  engine_CreateVEffect("fx", 1)
  print("FAILED went on")
end
