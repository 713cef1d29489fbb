-- Runs half a second of game time on the chosen sound device and quits:
-- the run must open, tick and close the device without a fault.
dofile("Scripts/testlib.lua")
function beh_Init() end
local elapsed = 0
function obj_Tick(ms)
  elapsed = elapsed + ms
  if elapsed >= 500 then
    print("ticked " .. elapsed)
    quit()
  end
end
