-- A model change for an object without a body ends the run.
dofile("Scripts/testlib.lua")
dofile("Scripts/objectslib.lua")

local frames = 0
function obj_Tick(ms)
  frames = frames + 1
  if frames == 1 then
    loadSystem()
    makeObject("ghost", {})
    print("made")
    engine_ChangeObjMesh("ghost", "fighter")
    print("made")
  else
    print("FAILED the run went on")
    quit()
  end
end
