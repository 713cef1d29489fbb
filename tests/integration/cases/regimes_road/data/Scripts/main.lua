-- The player's ship with its regimes, items and cockpit: "pshipRegime"
-- switched between defence, attack and base with the tree functions (the
-- place deleted, the class added by name), damage delivered and a gun
-- fired through the ship's events, the items' use started and ended, and a
-- universal range effect on two ships that reports once.
dofile("Scripts/testlib.lua")
dofile("Scripts/regimeslib.lua")

frames = 0
allInRange = 0
local step, at = "setup", 0

function num(path) return tonumber(engine_GetVar(path)) end
function shield() return num("obj.shooter.param.shield.cur"), num("obj.shooter.param.shield.max") end

function setRegime(class)
  if engine_IsVar("obj.shooter.effects.pshipRegime") == 1 then engine_DelVar("obj.shooter.effects.pshipRegime") end
  engine_AddVar("obj.shooter.effects", "pshipRegime", class)
end

function go(name) step, at = name, frames end

function obj_Tick(ms)
  frames = frames + 1
  if step == "setup" then
    regimesSetUp()
    for k, v in pairs({ defenceRegimeRegenKoeff = "200", defenceRegimeDamageCoeff = "50",
                        playerShipDamagedProcent = "50", defenceRegimeOverheatCoeff = "0",
                        defenceRegimeStartOverheat = "0" }) do
      engine_SetVar("bal." .. k, v)
    end
    gunsStats("shooter", { shield = { 10, 40 } })
    engine_SetVar("obj.shooter.param.shield.speed", "0")
    go("mount")
  elseif step == "mount" then
    regimesMount()
    go("mounted")
  elseif step == "mounted" then
    -- The modificator's tick put its item into use.
    check(num("items.cabin.status") == 1 and num("items.mod.used") == 1, "items mounted, the modificator in use")
    local cur, max = shield()
    print(string.format("modificator on shield=%g/%g", cur, max))
    regimesFire("items.mod.events.onDisable")
    regimesFire("items.mod.events.onEndUse")
    cur, max = shield()
    print(string.format("modificator off shield=%g/%g", cur, max))
    engine_SetVar("obj.shooter.param.shield.cur", "10")
    engine_SetVar("obj.shooter.param.shield.speed", "1")
    setRegime("TPlayerShipDefenceRegime")
    go("defence")
  elseif step == "defence" and frames == at + 1 then
    print(string.format("defence shield speed=%g", num("obj.shooter.param.shield.speed")))
    engine_SetVar("obj.shooter.param.shield.cur", "40")
    engine_AddVar("obj.shooter.effects", "hit", "TDamageEffect")
    engine_SetVar("obj.shooter.effects.hit.shieldDamage", "40")
    engine_Execute("obj.shooter.effects.hit.events.onEnable", engine_GetHex("obj.shooter.effects.hit"),
                   engine_GetHex("obj.shooter"))
    print(string.format("defence hit shield=%g", (shield())))
    setRegime("TPlayerShipAttackRegime")
    go("attack")
  elseif step == "attack" and frames == at + 1 then
    print(string.format("attack shield speed=%g", num("obj.shooter.param.shield.speed")))
    engine_SetVar("obj.shooter.param.shield.cur", "40")
    engine_SetVar("obj.shooter.param.shield.speed", "0")
    gunsFire()
    gunsStop()
    print(string.format("attack shot shield=%g", (shield())))
    go("flying")
  elseif step == "flying" and num("obj.target.param.shield.cur") < 20 then
    print(string.format("attack hit target shield=%g", num("obj.target.param.shield.cur")))
    setRegime("TPlayerShipBaseRegime")
    engine_SetVar("obj.shooter.param.shield.speed", "1")
    go("base")
  elseif step == "base" and frames == at + 1 then
    print(string.format("base shield speed=%g", num("obj.shooter.param.shield.speed")))
    engine_SetVar("obj.shooter.param.shield.cur", "10")
    regimesFire("items.regen.events.onStartUse")
    print(string.format("regenerating shield speed=%g used=%d", num("obj.shooter.param.shield.speed"),
                        num("items.regen.used")))
    go("regen")
  elseif step == "regen" and num("items.regen.used") == 0 then
    print(string.format("regenerated shield=%g speed=%g", (shield()), num("obj.shooter.param.shield.speed")))
    regimesFire("items.cabin.events.onStartUse")
    print(string.format("cockpit used=%d", num("items.cabin.used")))
    go("cockpit")
  elseif step == "cockpit" and frames == at + 2 then
    engine_Execute("player.cockpit", "left", 0.5)
    engine_Execute("player.cockpit", "center")
    regimesFire("items.cabin.events.onEndUse")
    print(string.format("cockpit off used=%d", num("items.cabin.used")))
    engine_AddVar("obj.shooter.effects", "near", "TGameUniversalRangeEffect")
    engine_AddVar("obj.shooter.effects.near.objs1", "a", "TGameObjectRangedLink")
    engine_SetVar("obj.shooter.effects.near.objs1.a.obj", "shooter")
    engine_AddVar("obj.shooter.effects.near.objs2", "b", "TGameObjectRangedLink")
    engine_SetVar("obj.shooter.effects.near.objs2.b.obj", "target")
    engine_SetVar("obj.shooter.effects.near.objs2.b.radius", "1000000")
    engine_SetVar("obj.shooter.effects.near.events.onAllInRange", "allInRange = allInRange + 1")
    engine_Execute("obj.shooter.effects.near.events.onEnable")
    go("range")
  elseif step == "range" and frames == at + 4 then
    print(string.format("all in range %d time(s), effect gone=%s", allInRange,
                        tostring(engine_IsVar("obj.shooter.effects.near") == 0)))
    print("ok done")
    quit()
  elseif frames > 600 then
    print("FAILED stuck at " .. step)
    quit()
  end
end
