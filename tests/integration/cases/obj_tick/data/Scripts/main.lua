dofile("Scripts/testlib.lua")
calls = {}
function obj_Tick(ms)
  calls[#calls + 1] = ms
  print("obj_Tick " .. ms)
  if #calls == 3 then quit() end
end
