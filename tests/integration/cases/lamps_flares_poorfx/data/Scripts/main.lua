-- The ship of the flare run with "poorfx" 1: its lamps are released as they
-- are made, so no screenshot shows a lamp pixel.
dofile("Scripts/testlib.lua")
dofile("Scripts/lampslib.lua")

local ms = 0
function obj_Tick(dt)
  if ms == 0 then
    engine_SetVar("ini.poorfx", "1")
    lampShip()
    print("ship made")
  end
  ms = ms + dt
  if ms >= 3000 then quit() end
end
