-- Preview models registered the way the hangar and dialog screens will use
-- them: a head (a morph figure with its ".cma"), an item, a demo ship and a
-- video (which loads nothing); then frames are drawn and the run quits.
dofile("Scripts/testlib.lua")
dofile("Scripts/objectslib.lua")
dofile("Scripts/ships.lua")

mesh.face = { adsubobjects = {}, path = "models", name = "face" }
mesh.crate = { adsubobjects = {}, path = "models", name = "crate" }
mesh.items_scene = { adsubobjects = {}, path = "models", name = "items_scene" }

local frames = 0
function obj_Tick(dt)
  frames = frames + 1
  if frames == 1 then
    -- Ships are built against the loaded system.
    loadSystem()
    updateMeshToEngine("fighter")
    engine_RegistryModel("face", "self", "head")
    print("head registered")
    engine_RegistryModel("crate", "ext", "item")
    print("item registered")
    engine_RegistryModel("fighter", "self", "ship")
    print("ship registered")
    engine_RegistryModel("intro", "self", "video")
    print("video registered")
    -- The same head again: still one viewport.
    engine_RegistryModel("face", "self", "head")
  end
  if frames >= 30 then
    print("frames drawn")
    quit()
  end
end
