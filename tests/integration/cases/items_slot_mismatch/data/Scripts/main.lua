-- A turret model mounted in a gun slot: the fit check ends the run.
dofile("Scripts/testlib.lua")
dofile("Scripts/objectslib.lua")

gunmodel = { tower = { type = "turret" } }
local frames = 0
function obj_Tick(ms)
  frames = frames + 1
  if frames == 1 then
    loadSystem()
    makeObject("s", { name = "s" })
    engine_AddVar("items", "gun", "TGameItem")
    engine_SetVar("items.gun.mesh", "tower")
    engine_SetVar("items.gun.hex", tostring(engine_GetUniversalHelperHex("station")))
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
