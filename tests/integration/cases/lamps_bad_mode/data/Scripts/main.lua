-- A flare whose mode word differs from "SINUS" only in case ends the run
-- with its report when the ship is built.
dofile("Scripts/testlib.lua")
dofile("Scripts/lampslib.lua")
lampFlares("sinus", "BLINK")

local ms = 0
function obj_Tick(dt)
  if ms == 0 then
    print("making")
    lampShip()
  end
  ms = ms + dt
  if ms >= 2000 then
    print("FAILED the run went on")
    quit()
  end
end
