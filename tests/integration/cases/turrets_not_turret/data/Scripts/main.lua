-- A ship's handle is no turret: turret values are never written into it.
dofile("Scripts/testlib.lua")
dofile("Scripts/objectslib.lua")
local frames = 0
function obj_Tick(ms)
  frames = frames + 1
  if frames == 1 then
    loadSystem()
    makeFractions()
    makeObject("s", { spacemodel = "fighter", fraction = "red", SOClass = "2", max_name = "gate", name = "s" })
  elseif frames == 2 then
    local hex = engine_GetHex("obj.s")
    check(tonumber(hex) ~= 0, "the ship has a body")
    engine_SetTurretParams(hex, "10", "", "", "", "", "")
    print("FAILED went on")
    quit()
  end
end
