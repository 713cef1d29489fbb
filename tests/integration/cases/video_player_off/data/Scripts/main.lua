-- With the "ie" variable "playvideo" 0 (local.ini), DESKTOP PLAYVIDEO runs
-- the end text at once and shows nothing.
dofile("Scripts/video_player.lua")

local ticks = 0
function obj_Tick()
  ticks = ticks + 1
  if ticks == 1 then
    StartWorld()
  elseif ticks == 2 then
    engine_Serv("DESKTOP", "PLAYVIDEO", "green", "ended = ended + 1")
    check(ended == 1, "the end text ran at once")
  elseif ticks == 20 then
    check(ended == 1, "the end text ran once")
    quit()
  end
end
