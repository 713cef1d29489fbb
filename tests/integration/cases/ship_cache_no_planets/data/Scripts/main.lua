dofile("Scripts/testlib.lua")
function obj_Tick(ms)
  engine_AddMeshToCache("hc", "ShipClass")
  print("FAILED went on")
  quit()
end
