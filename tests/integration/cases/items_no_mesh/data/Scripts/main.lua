-- An item created without a mesh: its creation ends the run.
dofile("Scripts/testlib.lua")
dofile("Scripts/objectslib.lua")

local frames = 0
function obj_Tick(ms)
  frames = frames + 1
  if frames == 1 then
    engine_AddVar("items", "gun", "TGameItem")
    print("made")
  else
    print("FAILED the run went on")
    quit()
  end
end
