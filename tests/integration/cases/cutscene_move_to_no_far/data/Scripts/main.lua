-- A move to object without its far object: the point's missing key is the
-- tree's fatal report.
dofile("Scripts/cutscenelib.lua")

local ticks = 0
function obj_Tick(ms)
  ticks = ticks + 1
  if ticks == 1 then
    makeA()
  elseif ticks == 2 then
    taskText("cinematic_type", "move_to_obj")
    taskNames("near_objs", { "A" })
    nearKeys()
    taskVector("ori", 1, 0, 0)
    taskFloat("animation_time", 2)
    print("started")
    engine_Execute("cameraPlayer.startTask")
    print("FAILED the run went on")
    quit()
  end
end
