dofile("Scripts/testlib.lua")
function beh_Init()
  print("fov " .. tostring(engine_GetFov(60)))
  print("went on")
end
