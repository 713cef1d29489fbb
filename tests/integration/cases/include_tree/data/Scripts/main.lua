dofile("Scripts/testlib.lua")
order = {}
engine_IncludeTree("Scripts/tree")
function obj_Tick(ms)
  print("order=" .. table.concat(order, ","))
  print("last=" .. lastInclude)
  print("spts=" .. engine_GetSPTS())
  quit()
end
