-- A shot description naming an effect template the table fx lacks: its
-- creation ends the run with the description's path and the name.
dofile("Scripts/testlib.lua")
dofile("Scripts/gunslib.lua")

local frames = 0
function obj_Tick(ms)
  frames = frames + 1
  if frames == 1 then
    gunsSetUp({ mainFx = "no_such_shot" })
    print("made")
  elseif frames == 3 then
    print("FAILED went on after the missing template")
    quit()
  end
end
