-- DESKTOP PLAYVIDEO with "LOOP": a half-second green clip plays on and on
-- (the shots come well after its first end); no end text runs, and
-- STOPVIDEO then takes it away.
dofile("Scripts/video_player.lua")

local ticks = 0
function obj_Tick()
  ticks = ticks + 1
  if ticks == 1 then
    StartWorld()
  elseif ticks == 2 then
    engine_Serv("DESKTOP", "PLAYVIDEO", "green", "LOOP")
    print("playing")
  elseif ticks == 30 then
    engine_Serv("DESKTOP", "STOPVIDEO")
  elseif ticks == 35 then
    check(ended == 0, "no end text ran")
    quit()
  end
end
