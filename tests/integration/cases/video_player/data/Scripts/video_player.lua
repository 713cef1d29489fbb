-- The video runs' screen: "VideoPlayer" (512 x 384 at 256, 192) over a red
-- backdrop, the end-text counter "ended", and the generated planet system
-- (scene units, previews among them, draw only once a world stands).
dofile("Scripts/testlib.lua")
dofile("Scripts/screenlib.lua")

mesh = mesh or {}
fx = fx or {}
mesh["Deep"] = { path = "data/Systems/alpha", name = "skymodel.cm", Stars = { disable = "1" } }

iSubtitles = { Start = function(f) end, Stop = function() print("subtitles stopped") end }

function beh_Init()
  addControl("desktop->backdrop", "TMegaButton", { LEFT = 0, TOP = 0, WIDTH = 1024, HEIGHT = 768, COLOR = "FF0000" })
  addControl("desktop->VideoPlayer", "TVideoNode", { LEFT = 256, TOP = 192, WIDTH = 512, HEIGHT = 384 })
end

function StartWorld()
  dofile("data/Systems/alpha/materials.lua")
  engine_CreatePlanetSystem("data/Systems/alpha/system.cm")
end

ended = 0
