-- An item whose gun model is of a type no body is made for, mounted: its
-- body cannot be made and the run ends.
dofile("Scripts/testlib.lua")
dofile("Scripts/objectslib.lua")

gunmodel = { beam = { type = "laser" } }
local frames = 0
function obj_Tick(ms)
  frames = frames + 1
  if frames == 1 then
    loadSystem()
    makeObject("s", { name = "s" })
    engine_AddVar("items", "gun", "TGameItem")
    engine_SetVar("items.gun.mesh", "beam")
    engine_AddVar("obj.s.slots", "nose", "TGameSlot")
    engine_SetVar("obj.s.slots.nose.class", "gun")
    engine_SetVar("obj.s.slots.nose.helperHex", tostring(engine_GetUniversalHelperHex("gate")))
  elseif frames == 2 then
    print("made")
    engine_SetVar("obj.s.slots.nose.item", "gun")
  else
    print("FAILED the run went on")
    quit()
  end
end
