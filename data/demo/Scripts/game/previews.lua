-- The models the hangar and dialog screens show in their preview viewports,
-- registered once the world stands: the demo's ships, a head and an item
-- (tools/make_demo_data.py writes the figures).
mesh.demohead = { adsubobjects = {}, path = "models", name = "demohead" }
mesh.demoitem = { adsubobjects = {}, path = "models", name = "demoitem" }
mesh.items_scene = { adsubobjects = {}, path = "models", name = "items_scene" }

local function present(file)
  local f = io.open(file, "rb")
  if not f then return false end
  f:close()
  return true
end

-- Only with the generated models: a missing model file ends the run.
function DemoPreviews()
  if present("models/ship.cm") and present("models/playership.cm") then
    for _, ship in ipairs({ "fighter", "playership" }) do
      updateMeshToEngine(ship)
      engine_RegistryModel(ship, "self", "ship")
    end
  end
  if present("models/demohead.cm") then
    DemoRegisterHead()
    engine_RegistryModel("demoitem", "self", "item")
  end
end

-- Once only, and before anything shows the head: registering a shown
-- viewport again puts it back hidden in its 1 x 1 corner, and the dialog
-- panel (Scripts/game/dialog.lua) opens before the world stands.
function DemoRegisterHead()
  if demo_head_registered then return end
  demo_head_registered = true
  engine_RegistryModel("demohead", "ext", "head")
end
