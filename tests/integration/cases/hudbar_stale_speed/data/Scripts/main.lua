-- A speed read-out given the handle of an object deleted since is refused:
-- the run ends with the read-out's report.
dofile("Scripts/testlib.lua")
dofile("Scripts/gaugeslib.lua")

local ticks, handle = 0, nil
function obj_Tick(ms)
  ticks = ticks + 1
  if ticks == 2 then
    engine_AddVar("obj", "gone", "TGameObject")
    engine_AddVar("obj", "here", "TGameObject")
    handle = engine_GetHex("obj.gone")
    addControl("desktop->speed", "TAHSpeed", { LEFT = 10, TOP = 10, WIDTH = 50, HEIGHT = 20 })
    engine_Desktop("update", "speed", "OBJPOINTER", engine_GetHex("obj.here"))
    print("ok a live handle")
    engine_DelVar("obj.gone")
  elseif ticks == 4 then
    print("asking for " .. handle)
    engine_Desktop("update", "speed", "OBJPOINTER", handle)
    print("FAILED the stale handle was taken")
    quit()
  end
end
