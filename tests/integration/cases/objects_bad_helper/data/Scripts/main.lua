-- A ship at a universal helper the planet system lacks: the run ends.
dofile("Scripts/testlib.lua")
dofile("Scripts/objectslib.lua")

local frames = 0
function obj_Tick(ms)
  frames = frames + 1
  if frames == 1 then
    loadSystem()
    makeObject("s1", { spacemodel = "fighter", max_name = "nohelper" })
    print("made")
  else
    print("FAILED the run went on")
    quit()
  end
end
