
-- Appended to the demo's main.lua by the run: the F key's flyby flown from
-- its first point round the gate; its end hands the view back.
local demoTick = obj_Tick
local ticks, moved, startX = 0, false, nil
demoEnds = 0
function obj_Tick(ms)
  demoTick(ms)
  -- The world comes with the campaign's second part, after the opening
  -- cut-scene.
  if not demo_world then return end
  ticks = ticks + 1
  if ticks == 5 then
    engine_SetVar("cameraPlayer.callback", engine_GetVar("cameraPlayer.callback") .. " demoEnds = demoEnds + 1")
    iGame.ParseCheatCode("F")
    startX = engine_CameraGetPos()
    print(startX == -160 and "ok the flyby starts at its first point" or "FAILED start " .. tostring(startX))
  elseif ticks > 5 and demoEnds == 0 then
    if engine_CameraGetPos() ~= startX then moved = true end
    if ticks > 3000 then
      print("FAILED the flyby never ended")
      engine_Serv("GAME", "QUIT")
    end
  elseif demoEnds == 1 then
    demoEnds = 2
    print(moved and "ok the eye flew the track" or "FAILED the eye stood still")
    print("ok the flyby ended once")
    engine_Serv("GAME", "QUIT")
  end
end
