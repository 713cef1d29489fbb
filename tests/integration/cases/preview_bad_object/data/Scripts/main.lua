-- A preview model registered with a wrong object word: the run ends with its report.
dofile("Scripts/testlib.lua")

local frames = 0
function obj_Tick(dt)
  frames = frames + 1
  if frames == 1 then
    print("registering")
    engine_RegistryModel("intro", "both", "video")
    print("FAILED the run went on")
    quit()
  end
end
