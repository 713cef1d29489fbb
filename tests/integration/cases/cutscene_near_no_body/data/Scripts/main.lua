-- A near unit named by an object that has no body: a fatal report naming
-- the object and the key, before any shot starts.
dofile("Scripts/cutscenelib.lua")

local ticks = 0
function obj_Tick(ms)
  ticks = ticks + 1
  if ticks == 1 then
    makeA()
  elseif ticks == 2 then
    makeB()
    engine_AddVar("obj", "ghost", "TGameObject")
  elseif ticks == 3 then
    farNearLock()
    engine_AddVar("cameraPlayer.doTask.near_objs", "n2", "TGameObjectStringParam")
    engine_SetVar("cameraPlayer.doTask.near_objs.n2", "ghost")
    print("started")
    engine_Execute("cameraPlayer.startTask")
    print("FAILED the run went on")
    quit()
  end
end
