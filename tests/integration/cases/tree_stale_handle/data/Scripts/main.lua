-- A handle kept after its node was freed is refused, and the refusal ends
-- the run with the function's report.
dofile("Scripts/testlib.lua")

function beh_Init()
  engine_AddVar("obj", "gone", "TBaseGameObjectList")
  handle = engine_GetHex("obj.gone")
  check(engine_GetPath(handle) == "obj.gone", "live handle")
  engine_DelVar("obj.gone")
end

-- The tick at the end of start-up has freed the node.
function obj_Tick(ms)
  print("asking for " .. handle)
  engine_GetPath(handle)
  print("FAILED the stale handle was taken")
  quit()
end
