-- An item with no body of its own mounted by setting a slot's link: it makes
-- its body from its gun model (a cannon) and hangs it on the slot's mount
-- unit; unmounted, it keeps the body.
dofile("Scripts/testlib.lua")
dofile("Scripts/objectslib.lua")

gunmodel = { g1 = { type = "gun", mesh = "guns" } }
local frames = 0

function num(path) return tonumber(engine_GetVar(path)) end

function obj_Tick(ms)
  frames = frames + 1
  if frames == 1 then
    loadSystem()
    mesh = mesh or {}
    mesh.guns = { path = "models" }
    makeObject("s", { name = "s" })
    engine_SetVar("obj.s.param.power.max", "1000")
    engine_SetVar("obj.s.param.power.cur", "100")
    engine_SetVar("obj.s.param.capacity.max", "1000")
    engine_AddVar("items", "gun", "TGameItem")
    engine_SetVar("items.gun.mesh", "g1")
    engine_SetVar("items.gun.class", "1")
    engine_SetVar("items.gun.energyTake", "10")
    engine_AddVar("obj.s.slots", "nose", "TGameSlot")
    engine_SetVar("obj.s.slots.nose.class", "gun")
    engine_SetVar("obj.s.slots.nose.itemType", "1")
  elseif frames == 2 then
    check(num("items.gun.hex") == 0, "no body before mounting")
    engine_SetVar("obj.s.slots.nose.helperHex", tostring(engine_GetUniversalHelperHex("gate")))
    engine_SetVar("obj.s.slots.nose.item", "gun")
  elseif frames == 3 then
    check(num("items.gun.hex") ~= 0, "the item made its body")
    check(num("items.gun.status") == 1 and engine_GetVar("items.gun.parentShip") == engine_GetHex("obj.s"),
          "item mounted: status 1, on s")
    engine_SetVar("obj.s.slots.nose.item", "")
  elseif frames == 4 then
    check(num("items.gun.status") == 0 and num("items.gun.hex") ~= 0, "item unmounted, body kept")
    print("ok done")
    quit()
  end
end
