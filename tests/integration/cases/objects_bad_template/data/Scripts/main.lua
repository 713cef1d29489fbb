-- A ship with a universal helper and a parent's helper names no placement template: the run ends.
dofile("Scripts/testlib.lua")
dofile("Scripts/objectslib.lua")

local frames = 0
function obj_Tick(ms)
  frames = frames + 1
  if frames == 1 then
    loadSystem()
    makeObject("s1", { spacemodel = "fighter", max_name = "gate", helper_name = "nose" })
    print("made")
  else
    print("FAILED the run went on")
    quit()
  end
end
