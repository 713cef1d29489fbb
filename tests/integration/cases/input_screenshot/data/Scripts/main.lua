-- Print-screen from the feed writes a screenshot of the screen: a red
-- panel over the left half, green over the right.
dofile("Scripts/testlib.lua")
dofile("Scripts/screenlib.lua")

function beh_Init()
  addControl("desktop->left", "TMegaButton", { LEFT = 0, TOP = 0, WIDTH = 512, HEIGHT = 768, COLOR = "FF0000" })
  addControl("desktop->right", "TMegaButton", { LEFT = 512, TOP = 0, WIDTH = 512, HEIGHT = 768, COLOR = "00FF00" })
end

local ms = 0
function obj_Tick(dt)
  ms = ms + dt
  if ms >= 400 then quit() end
end
