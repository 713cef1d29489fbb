-- A ship at a helper of a location that went with the planet system before: the run ends.
dofile("Scripts/testlib.lua")
dofile("Scripts/objectslib.lua")

local frames = 0
function obj_Tick(ms)
  frames = frames + 1
  if frames == 1 then
    loadSystem()
    local loc = engine_LoadLocation("data/Systems/alpha/location.cm")
    loadSystem()
    makeObject("s1", { spacemodel = "fighter", max_name = "dock", location_hex = tostring(loc) })
    print("made")
  else
    print("FAILED the run went on")
    quit()
  end
end
