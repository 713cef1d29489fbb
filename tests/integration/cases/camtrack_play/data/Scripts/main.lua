-- A two-point track recorded from the camera's pose and played: the eye
-- runs along the line at the points' speed (100 a second), the player's
-- callback comes once at the end, and the view stays in free look there.
dofile("Scripts/testlib.lua")

local frames, total, ended, bad = 0, 0, nil, 0
ends = 0

function obj_Tick(ms)
  frames = frames + 1
  if frames == 1 then
    engine_CameraSetPos(0, 0, 0)
    engine_Execute("cameraPlayer", "newTrack", "t")
    engine_Execute("cameraPlayer", "newPoint", "t")
    engine_CameraSetPos(300, 0, 0)
    engine_Execute("cameraPlayer", "newPoint", "t")
    engine_SetVar("cameraPlayer.callback", "ends = ends + 1 print('callback')")
    engine_Execute("cameraPlayer", "play")
    return
  end
  local x, y, z = engine_CameraGetPos()
  if ends == 0 then
    total = total + ms
    local want = math.min(300, total * 0.1)
    if math.abs(x - want) > ms * 0.1 + 1 or y ~= 0 or z ~= 0 then
      bad = bad + 1
      print("eye " .. x .. " " .. y .. " " .. z .. " at " .. total .. " ms")
    end
    if total > 5000 then
      print("FAILED no callback")
      quit()
    end
  elseif not ended then
    ended = frames
    check(bad == 0, "the eye on the line at the points' speed")
  elseif frames == ended + 10 then
    check(ends == 1 and x == 300, "one callback, the eye stays at the end in free look")
    print("ok done")
    quit()
  end
end
