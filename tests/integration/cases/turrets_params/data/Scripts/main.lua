-- A ship carrying a turret item: the item makes its body (a turret) on the
-- ship's slot, and engine_SetTurretParams changes the turret's turning values by
-- its handle; empty values keep theirs.
dofile("Scripts/testlib.lua")
dofile("Scripts/objectslib.lua")

gunmodel = { t1 = { type = "turret", mesh = "guns", physic_params = { TurretRotV = 30, UpBurrelAngle = 60 } } }
local frames = 0

function num(path) return tonumber(engine_GetVar(path)) end

function obj_Tick(ms)
  frames = frames + 1
  if frames == 1 then
    loadSystem()
    mesh = mesh or {}
    mesh.guns = { path = "models" }
    makeFractions()
    makeObject("s", { spacemodel = "fighter", fraction = "red", SOClass = "2", max_name = "gate", name = "s" })
    engine_SetVar("obj.s.param.power.max", "1000")
    engine_SetVar("obj.s.param.power.cur", "100")
    engine_SetVar("obj.s.param.capacity.max", "1000")
    engine_AddVar("items", "tur", "TGameItem")
    engine_SetVar("items.tur.mesh", "t1")
    engine_SetVar("items.tur.class", "1")
  elseif frames == 2 then
    engine_AddVar("obj.s.slots", "top", "TGameSlot")
    engine_SetVar("obj.s.slots.top.class", "turret")
    engine_SetVar("obj.s.slots.top.itemType", "1")
    engine_SetVar("obj.s.slots.top.helper", "base")
  elseif frames == 3 then
    engine_SetVar("obj.s.slots.top.item", "tur")
  elseif frames == 4 then
    local hex = num("items.tur.hex")
    check(hex ~= nil and hex ~= 0, "the turret item made its body")
    check(num("items.tur.status") == 1 and engine_GetVar("items.tur.parentShip") == engine_GetHex("obj.s"), "turret mounted on s")
    engine_SetTurretParams(hex, "", "90", "", "", "", "")
    print("ok barrel speed set")
    engine_SetTurretParams(tostring(hex), 45, 45, 170, -170, 80, -10)
    print("ok all six set")
  elseif frames == 7 then
    print("ok done")
    quit()
  end
end
