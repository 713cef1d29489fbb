-- DESKTOP PLAYVIDEO into "VideoPlayer": a one-and-a-half-second green clip
-- shows inside the player's rectangle while it plays; at its end the
-- viewport is gone and the end text has run once. The shots are taken by
-- the feed; check_video.sh reads them. The 2048 x 1536 run uses this script.
dofile("Scripts/video_player.lua")

local ticks = 0
function obj_Tick()
  ticks = ticks + 1
  if ticks == 1 then
    StartWorld()
  elseif ticks == 2 then
    engine_Serv("DESKTOP", "PLAYVIDEO", "green", "ended = ended + 1 print('callback ran')")
    print("playing")
  elseif ticks == 35 then
    check(ended == 1, "the end text ran once")
    quit()
  end
end
