dofile("Scripts/testlib.lua")
function beh_Init()
  engine_SetTurretParams(1, 2, 3)
  print("FAILED went on")
end
