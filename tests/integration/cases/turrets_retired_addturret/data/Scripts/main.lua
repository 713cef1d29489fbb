dofile("Scripts/testlib.lua")
function beh_Init()
  engine_AddTurretToSlot(1, 2)
  print("FAILED went on")
end
