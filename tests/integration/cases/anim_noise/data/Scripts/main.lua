-- A noise generator over three white images tinted red, green and blue,
-- at a noise level of 40: each tick shows the next image, from the second
-- on the first tick, so frames 49, 50 and 51 show the second, third and
-- first, each as 40 % of its colour over the background.
dofile("Scripts/testlib.lua")
dofile("Scripts/screenlib.lua")

function beh_Init()
  addControl("desktop->noise", "TNoiseGenerator", { LEFT = 0, TOP = 0, WIDTH = 1024, HEIGHT = 384 })
  local tints = { "FFFF0000", "FF00FF00", "FF0000FF" }
  for i, tint in ipairs(tints) do
    addControl("noise->frame" .. i, "TMegaButton", {
      LEFT = 0, TOP = 0, WIDTH = 1024, HEIGHT = 384, IMAGE = "white", IMAGEWIDTH = 1024, IMAGEHEIGHT = 384,
      IMAGECOLOR = tint,
    })
  end
  engine_Desktop("update", "noise", "NOISELEVEL", "40")
end

local ms = 0
function obj_Tick(dt)
  ms = ms + dt
  if ms >= 800 then quit() end
end
