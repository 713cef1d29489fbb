dofile("Scripts/testlib.lua")
dofile("Scripts/objectslib.lua")
local frames = 0
function obj_Tick(ms)
  frames = frames + 1
  if frames == 1 then
    loadSystem()
    makeFractions()
    makeObject("s", { spacemodel = "fighter", fraction = "blue", SOClass = "2", max_name = "gate" })
  elseif frames == 5 then
    engine_PhSetObjParam("s", "p1", "")
    print("FAILED went on")
  end
end
