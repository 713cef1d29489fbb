-- The player's ship "shooter" of gunslib with a cockpit item "cabin" (gun
-- model "cabin", models/cabin.cm with its camera helpers), a regenerator
-- item "regen" and a modificator item "mod", each in a slot of its own at
-- the ship's "gun2". Needs what gunslib needs and models/cabin.cm.
dofile("Scripts/gunslib.lua")

gunmodel["cabin"] = { type = "gun", mesh = "guns" }

function regimesItem(name, mesh, class, effect, effectClass)
  engine_AddVar("items", name, class)
  for k, v in pairs({ mesh = mesh, ["charge.max"] = "100", ["charge.cur"] = "100" }) do
    engine_SetVar("items." .. name .. "." .. k, v)
  end
  if effect then engine_AddVar("items." .. name .. ".effects", effect, effectClass) end
end

function regimesSlot(name, itemType)
  engine_AddVar("obj.shooter.slots", name, "TGameSlot")
  for k, v in pairs({ class = "gun", itemType = itemType, helper = "gun2" }) do
    engine_SetVar("obj.shooter.slots." .. name .. "." .. k, v)
  end
end

-- The ships, the gun and the three items with their slots; the player flies
-- the shooter.
function regimesSetUp()
  gunsSetUp()
  engine_SetVar("player.ship", "shooter")
  -- Primary shots: the main regime hears them.
  engine_SetVar("items.gun.bulletType", "2")
  regimesItem("cabin", "cabin", "TGameItemCockpit")
  engine_SetVar("items.cabin.class", "99")
  regimesSlot("cockpit", "99")
  regimesItem("regen", "g1", "TGameItem", "r", "TRegeneratorEffect")
  engine_SetVar("items.regen.class", "5")
  engine_SetVar("items.regen.charge.speed", "-1")
  engine_SetVar("items.regen.effects.r.SPRegen", "8")
  regimesSlot("repair", "5")
  regimesItem("mod", "g1", "TGameItem", "m", "TModificatorEffect")
  engine_SetVar("items.mod.class", "6")
  engine_SetVar("items.mod.effects.m.param.shield.max", "20")
  engine_SetVar("items.mod.effects.m.param.shield.cur", "20")
  regimesSlot("booster", "6")
end

-- Mounts the gun and the items once the shooter has its body.
function regimesMount()
  gunsMount()
  for slot, item in pairs({ cockpit = "cabin", repair = "regen", booster = "mod" }) do
    engine_SetVar("obj.shooter.slots." .. slot .. ".item", item)
  end
end

-- The items' events as the HUD fires them.
function regimesFire(path)
  engine_Execute(path)
end
