-- A screen with a viewport node: the head the scripts registered
-- (engine_RegistryModel, the demo's generated "demohead", seen by its two
-- cameras) drawn inside the node's rectangle (512 x 384 at 256, 192) over a
-- red backdrop, at the screen's scale; nothing of it outside. Until its
-- source is set, and after it is emptied, the rectangle is the backdrop's.
dofile("Scripts/testlib.lua")
dofile("Scripts/screenlib.lua")

mesh = mesh or {}
fx = fx or {}
mesh["Deep"] = { path = "data/Systems/alpha", name = "skymodel.cm", Stars = { disable = "1" } }
mesh.demohead = { adsubobjects = {}, path = "models", name = "demohead" }

function beh_Init()
  addControl("desktop->backdrop", "TMegaButton", { LEFT = 0, TOP = 0, WIDTH = 1024, HEIGHT = 768, COLOR = "FF0000" })
  addControl("desktop->head", "TViewportNode", { LEFT = 256, TOP = 192, WIDTH = 512, HEIGHT = 384 })
end

local ticks = 0
function obj_Tick()
  ticks = ticks + 1
  if ticks == 1 then
    dofile("data/Systems/alpha/materials.lua")
    engine_CreatePlanetSystem("data/Systems/alpha/system.cm")
    engine_RegistryModel("demohead", "ext", "head")
  elseif ticks == 8 then
    engine_Desktop("update", "head", "VIEWPORT", "demohead")
    print("head shown")
  elseif ticks == 20 then
    engine_Desktop("update", "head", "VIEWPORT", "")
  elseif ticks == 28 then
    quit()
  end
end
