-- A variator slides a white 20 x 20 box to the right, 7 pixels a 10 ms
-- tick; the screenshot taken mid-run shows it at a whole number of steps.
dofile("Scripts/testlib.lua")
dofile("Scripts/screenlib.lua")

function beh_Init()
  addControl("desktop->box", "TMegaButton", { LEFT = 0, TOP = 100, WIDTH = 20, HEIGHT = 20, COLOR = "FFFFFF" })
  addControl("desktop->slide", "TVarLeft", { CONTROL = "box", TIME = 1000, BEGINVALUE = 0, ENDVALUE = 700 })
  engine_Desktop("slide::STARTVAR")
end

local ms = 0
function obj_Tick(dt)
  ms = ms + dt
  if ms >= 400 then quit() end
end
