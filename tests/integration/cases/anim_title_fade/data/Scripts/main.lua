-- A red title over the top half fades in over 4 s from SHOW, then fades
-- out in 100 ms: a quarter of the way in (the 100th 10 ms tick) it is a
-- quarter red over the background; after the fade-out nothing is left.
dofile("Scripts/testlib.lua")
dofile("Scripts/screenlib.lua")

function beh_Init()
  addControl("desktop->title", "TTitleNode", {
    LEFT = 0, TOP = 0, WIDTH = 1024, HEIGHT = 384, COLOR = "FF0000",
    FADEINTIME = 4000, SHOWTIME = 0, FADEOUTTIME = 100,
  })
  engine_Desktop("title::SHOW")
end

local ms = 0
function obj_Tick(dt)
  ms = ms + dt
  if ms >= 4400 then quit() end
end
