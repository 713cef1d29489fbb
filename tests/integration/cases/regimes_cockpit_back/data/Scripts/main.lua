-- "player.cockpit" told to look "back", an action it does not have: the run
-- ends with the report.
dofile("Scripts/testlib.lua")
dofile("Scripts/regimeslib.lua")

local frames = 0
function obj_Tick(ms)
  frames = frames + 1
  if frames == 1 then
    regimesSetUp()
  elseif frames == 2 then
    regimesMount()
  elseif frames == 3 then
    regimesFire("items.cabin.events.onStartUse")
    print("looking back")
    engine_Execute("player.cockpit", "back", 1)
    print("FAILED the cockpit looked back")
    quit()
  end
end
