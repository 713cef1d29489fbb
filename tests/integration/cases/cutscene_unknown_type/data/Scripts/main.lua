-- A cinematic point of a type no shot has, with the near keys present: the
-- shot starts with no bits, then the type is reported and the run ends.
dofile("Scripts/cutscenelib.lua")

local ticks = 0
function obj_Tick(ms)
  ticks = ticks + 1
  if ticks == 1 then
    makeA()
  elseif ticks == 2 then
    makeB()
  elseif ticks == 3 then
    farNearLock("orbit")
    print("started")
    engine_Execute("cameraPlayer.startTask")
    print("FAILED the run went on")
    quit()
  end
end
