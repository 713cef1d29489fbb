-- A launch description naming an effect template that does not exist: its
-- creation names the template and the game ends.
dofile("Scripts/testlib.lua")
dofile("Scripts/gunslib.lua")

frames = 0
function obj_Tick(ms)
  frames = frames + 1
  if frames == 1 then
    gunsSetUp()
    gunsLauncher({ startFx = "nothing", endFx = "impact", lifetime = "100" })
    print("described")
  elseif frames > 40 then
    print("FAILED the description was taken")
    quit()
  end
end
