-- A gun with two shot descriptions: the pull makes both bullets, then the
-- run ends with the gun's report.
dofile("Scripts/testlib.lua")
dofile("Scripts/gunslib.lua")

local frames = 0
function obj_Tick(ms)
  frames = frames + 1
  if frames == 1 then
    gunsSetUp()
    gunsShot("s2")
  elseif frames == 2 then
    gunsMount()
  elseif frames == 3 then
    print("firing")
    gunsFire()
    print("FAILED went on after two shots")
    quit()
  end
end
