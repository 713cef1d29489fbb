dofile("Scripts/testlib.lua")
dofile("Scripts/objectslib.lua")
order = {}
engine_IncludeTree("Scripts/tree")
local frames = 0
function obj_Tick(ms)
  frames = frames + 1
  if frames == 1 then
    print("order=" .. table.concat(order, ","))
    print("last=" .. lastInclude)
    print("spts=" .. engine_GetSPTS())
    -- A container starts drifting at its mesh's MaxVelocity (8) and loses
    -- speed over its AccelerateTime (20 s): still 8 once rounded.
    loadSystem()
    makeObject("crate", { spacemodel = "crate", max_name = "station", SOClass = "5" })
  elseif frames == 3 then
    check(engine_GetObjSpeed(engine_GetHex("obj.crate")) == "8", "crate speed 8")
    quit()
  end
end
