-- A cockpit model without the eye helper "cam_pos": the start of its use
-- ends the run with the report.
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
    print("starting the cockpit")
    regimesFire("items.cabin.events.onStartUse")
    print("FAILED the cockpit started without its eye")
    quit()
  end
end
