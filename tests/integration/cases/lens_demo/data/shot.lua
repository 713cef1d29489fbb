
-- Appended to the demo's main.lua by the run: print-screen from feed.txt
-- takes a screenshot at frame 80, then the run quits.
local demoTick = obj_Tick
local ms = 0
function obj_Tick(dt)
  demoTick(dt)
  ms = ms + dt
  if ms >= 1200 then
    print("shot taken")
    engine_Serv("GAME", "QUIT")
  end
end
