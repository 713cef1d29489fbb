dofile("Scripts/testlib.lua")
function beh_Init()
  engine_AddSlot(1)
  print("FAILED went on")
end
