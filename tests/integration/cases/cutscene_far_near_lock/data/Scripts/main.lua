-- A far-near lock filled in by the script: the eye runs from 100 behind A
-- to 50 above it in 2 s while looking at B, the shot's end runs
-- camera.callback once, and endTasks lets go of the camera.
dofile("Scripts/cutscenelib.lua")

local ticks, started, calls, calledAt = 0, nil, 0, nil
camera = {}
function camera.callback()
  calls = calls + 1
  calledAt = ticks
  print("callback")
end

-- obj_Tick comes every 100 ms, after the frame's camera step.
function obj_Tick(ms)
  ticks = ticks + 1
  if ticks == 1 then
    makeA()
  elseif ticks == 2 then
    makeB()
  elseif ticks == 3 then
    check(engine_GetHelperRange(engine_GetVar("obj.A.hex"), engine_GetVar("obj.B.hex")) == 300, "B 300 from A")
    farNearLock()
    engine_Execute("cameraPlayer.startTask")
    started = ticks
  elseif started and ticks == started + 10 then
    local x, y, z = eye()
    check(near(x, y, z, -50, 0, 25), "the eye halfway after 1 s")
    if not near(x, y, z, -50, 0, 25) then print("eye " .. x .. " " .. y .. " " .. z) end
  elseif started and ticks == started + 21 then
    local x, y, z = eye()
    check(near(x, y, z, 0, 0, 50), "the eye above A after 2 s")
    check(calls == 1 and calledAt >= started + 19 and calledAt <= started + 21,
          "one callback about 2 s after the start")
    engine_CameraSetPos(7, 7, 7)
  elseif started and ticks == started + 22 then
    local x, y, z = eye()
    check(near(x, y, z, 0, 0, 50), "the shot holds the eye until it ends")
    engine_Execute("cameraPlayer.endTasks")
    engine_CameraSetPos(7, 7, 7)
  elseif started and ticks == started + 24 then
    local x, y, z = eye()
    check(x == 7 and y == 7 and z == 7 and calls == 1, "the eye stays once the shot has ended")
    print("ok done")
    quit()
  end
end
