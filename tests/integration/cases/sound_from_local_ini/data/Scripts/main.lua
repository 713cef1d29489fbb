dofile("Scripts/testlib.lua")
function obj_Tick(ms)
  print("sound=" .. engine_GetIniParam("sound"))
  quit()
end
