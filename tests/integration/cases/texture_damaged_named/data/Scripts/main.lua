-- The generated system's sky texture, cut short and renamed in mixed case
-- before the run: loading the system must end the run with a report that
-- names the file as it is on disk.
dofile("Scripts/testlib.lua")
dofile("Scripts/planetlib.lua")
local made = false
function obj_Tick(dt)
  if not made then
    made = true
    engine_CreatePlanetSystem("data/Systems/alpha/system.cm")
    print("loaded")
    quit()
  end
end
