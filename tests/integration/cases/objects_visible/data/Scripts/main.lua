-- A ship under "obj" at the station, ahead of the eye at the gate (it looks
-- along +x), in the planet system's grey "checker" material; print-screen
-- from the feed takes the frame, check_shot.sh looks for the ship in it.
dofile("Scripts/testlib.lua")
dofile("Scripts/objectslib.lua")

local ms = 0
function obj_Tick(dt)
  if ms == 0 then
    loadSystem()
    makeFractions()
    makeObject("s1", { spacemodel = "fighter", fraction = "blue", SOClass = "2", max_name = "station" })
  end
  ms = ms + dt
  if ms >= 600 then quit() end
end
