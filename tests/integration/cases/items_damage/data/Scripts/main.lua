-- Damage effects fired through engine_Execute (the effect's onEnable with the
-- object hit) on ships built with the tree functions, and an item mounted by
-- setting a slot's link, used by the ship's trigger.
dofile("Scripts/testlib.lua")
dofile("Scripts/objectslib.lua")

gunmodel = { g1 = { type = "gun" } }
local frames = 0

function num(path) return tonumber(engine_GetVar(path)) end

function stats(name, values)
  for p, v in pairs(values) do
    engine_SetVar("obj." .. name .. ".param." .. p .. ".max", tostring(v[2]))
    engine_SetVar("obj." .. name .. ".param." .. p .. ".cur", tostring(v[1]))
  end
end

function ship(name)
  makeObject(name, { name = name })
  stats(name, { shield = { 0, 100 }, armor = { 0, 100 }, durability = { 100, 100 }, temperature = { 0, 1000 },
                defencefactor = { 100, 100 }, p_engine = { 80, 100 }, power = { 100, 1000 }, capacity = { 0, 1000 } })
end

-- A damage effect of class cls on name's effects, its fields set, enabled
-- with the object at "at" (name's own unless given).
function hit(name, cls, fields, at)
  engine_AddVar("obj." .. name .. ".effects", "hit", cls)
  for k, v in pairs(fields) do engine_SetVar("obj." .. name .. ".effects.hit." .. k, tostring(v)) end
  local effect = "obj." .. name .. ".effects.hit"
  engine_Execute(effect .. ".events.onEnable", engine_GetHex(effect), engine_GetHex("obj." .. (at or name)))
end

function obj_Tick(ms)
  frames = frames + 1
  if frames == 1 then
    loadSystem()
    ship("t") ship("shooter") ship("n") ship("g") ship("s")
    engine_SetVar("obj.t.events.onDamaged", "print('event onDamaged t')")
    engine_SetVar("obj.shooter.events.onDamage", "print('event onDamage shooter')")
    engine_AddVar("items", "gun", "TGameItem")
    engine_SetVar("items.gun.mesh", "g1")
    engine_SetVar("items.gun.class", "1")
    engine_SetVar("items.gun.energyTake", "10")
    engine_SetVar("items.gun.charge.max", "10")
    engine_SetVar("items.gun.charge.cur", "10")
    engine_AddVar("obj.s.slots", "nose", "TGameSlot")
    engine_SetVar("obj.s.slots.nose.class", "gun")
    engine_SetVar("obj.s.slots.nose.itemType", "1")
  elseif frames == 2 then
    stats("t", { shield = { 10, 100 } })
    engine_AddVar("obj.t.effects", "hit", "TDamageEnergy")
    engine_SetVar("obj.t.effects.hit.shieldDamage", "30")
    engine_SetVar("obj.t.effects.hit.damage", "5")
    engine_SetVar("obj.t.effects.hit.temperatureEnemy", "7")
    engine_SetVar("obj.t.effects.hit.initiatorLink", engine_GetHex("obj.shooter"))
    engine_Execute("obj.t.effects.hit.events.onEnable", engine_GetHex("obj.t.effects.hit"), engine_GetHex("obj.t"))
    check(num("obj.t.param.shield.cur") == 0 and num("obj.t.param.durability.cur") == 75 and
          num("obj.t.param.temperature.cur") == 7, "energy hit: shield 0, durability 75, heat 7")
    check(engine_IsVar("obj.t.effects.hit") == 0, "the effect deleted itself")
    hit("n", "TDamageNano", { damage = 10, time = 0.5 })
    check(num("obj.n.param.durability.cur") == 90, "nano: 90 at once")
    hit("g", "TDamageGravity", { speedDamage = 30, time = 0.5 })
    check(num("obj.g.param.p_engine.cur") == 50 and num("obj.g.param.p_engine.max") == 70,
          "gravity: power 50 of max 70")
    -- The item's own mesh is checked at its creation; mounted without one
    -- (and with a stand-in body) it skips the fit checks and the attaching.
    engine_SetVar("items.gun.mesh", "")
    engine_SetVar("items.gun.hex", tostring(engine_GetUniversalHelperHex("station")))
    engine_SetVar("obj.s.slots.nose.helperHex", tostring(engine_GetUniversalHelperHex("gate")))
    engine_SetVar("obj.s.slots.nose.item", "gun")
  elseif frames == 3 then
    check(num("items.gun.status") == 1 and num("obj.s.param.power.cur") == 90 and
          engine_GetVar("items.gun.parentShip") == engine_GetHex("obj.s"), "item mounted: status 1, power 90, on s")
    engine_Execute("obj.s.events.onShipBeginShot", engine_GetHex("obj.s"), engine_GetHex("obj.t"))
    check(num("items.gun.used") == 1, "trigger: in use")
    engine_Execute("obj.s.events.onShipEndShot", engine_GetHex("obj.s"), engine_GetHex("obj.t"))
    check(num("items.gun.used") == 0, "trigger: use ended")
    engine_SetVar("obj.s.slots.nose.item", "")
  elseif frames == 4 then
    check(num("items.gun.status") == 0 and engine_GetVar("items.gun.parentShip") == "0", "item unmounted")
  elseif frames == 8 then
    check(num("obj.n.param.durability.cur") == 85, "nano: 85 after half a second")
    check(num("obj.g.param.p_engine.cur") == 80 and num("obj.g.param.p_engine.max") == 100,
          "gravity: power back to 80 of 100")
    print("ok done")
    quit()
  end
end
