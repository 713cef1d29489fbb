-- A modificator naming a parameter "luck" that the ship does not have: its
-- item's first use ends the run with the report.
dofile("Scripts/testlib.lua")
dofile("Scripts/regimeslib.lua")

local frames = 0
function obj_Tick(ms)
  frames = frames + 1
  if frames == 1 then
    regimesSetUp()
    engine_AddVar("items.mod.effects.m.param", "luck", "TGameObjectParam")
    engine_SetVar("items.mod.effects.m.param.luck.max", "5")
  elseif frames == 2 then
    print("mounting")
    regimesMount()
  elseif frames > 4 then
    print("FAILED the modificator went into use")
    quit()
  end
end
