-- A trigger whose helper the scripts cannot find gets no handle: the run ends.
dofile("Scripts/testlib.lua")
dofile("Scripts/objectslib.lua")

local frames = 0
function obj_Tick(ms)
  frames = frames + 1
  if frames == 1 then
    loadSystem()
    function getHelperHex(helper, location) return nil end
    makeObject("t1", { max_name = "nowhere", location = "outpost" }, "TGameTrigger")
    print("made")
  else
    print("FAILED the run went on")
    quit()
  end
end
