-- A ship with a red SINUS and a blue BLINK flare and a ring; print-screen
-- from the feed takes frames at given times, check_flares.sh reads them.
dofile("Scripts/testlib.lua")
dofile("Scripts/lampslib.lua")

local ms = 0
function obj_Tick(dt)
  if ms == 0 then
    lampShip()
    print("ship made")
  end
  ms = ms + dt
  if ms == 1000 then
    check(engine_GetVar("mesh.flarer.flares.r1.texture_interface") ~= "", "the flare keeps its texture's handle")
  end
  if ms >= 4000 then quit() end
end
