-- The fire key of the HUD through the recorded input: SPACE held fires the
-- player's two guns (reload 0.5 s each) at an enemy straight ahead, every
-- bullet takes 5 off its shield, and the release stops them; then L
-- launches the one rocket of the launcher slot, and no bullet goes with it.
dofile("Scripts/flightlib.lua")
dofile("Scripts/pilot.lua")
dofile("Scripts/gunslib.lua")

i_sound = { event_weapon_select = "ws", event_missile_select = "ms" }
function play_ex(name) print("play " .. tostring(name)) end

local function num(p) return tonumber(engine_GetVar(p)) end
shots, hits, rockets = 0, 0, 0
local at = {}

local steps = {
  [2] = function()
    engine_ReloadFx()
    PilotArm({ "player_gun1", "player_gun2" }, 0.5, 5)
    for _, slot in ipairs(demoPlayerGuns) do
      engine_SetVar("items.player_" .. slot .. ".effects.gun.events.onShot", "shots = shots + 1")
    end
    -- The launcher: one rocket a pull, on the ship's launcher helper.
    gunsMissileMesh("pilot_missile", "200")
    gunmodel["rocketgun"] = { type = "gun", mesh = "demoguns" }
    engine_AddVar("items", "player_rocket", "TGameItem")
    for k, v in pairs({ mesh = "rocketgun", class = "1", bulletType = "1", ["reloading.max"] = "3",
                        ["reloading.cur"] = "3", ["charge.max"] = "10", ["charge.cur"] = "10", ["charge.speed"] = "-1" }) do
      engine_SetVar("items.player_rocket." .. k, v)
    end
    engine_AddVar("items.player_rocket.effects", "gun", "TGameObjectGunEffect")
    local shot = "items.player_rocket.effects.gun.shots.r1"
    engine_AddVar("items.player_rocket.effects.gun.shots", "r1", "TGameObjectShotEffect")
    for k, v in pairs({ mainFx = "pilot_shot", endFx = "pilot_impact", startFx = "pilot_muzzle", lifetime = "10",
                        bulletType = "TGameObjectRocket", spacemodel = "pilot_missile", helperId = "barrel",
                        shotMinDelay = "0", shotMaxDelay = "0" }) do
      engine_SetVar(shot .. "." .. k, v)
    end
    engine_AddVar(shot .. ".effects", "hit", "TDamageEffect")
    engine_SetVar(shot .. ".effects.hit.shieldDamage", "100")
    engine_SetVar("items.player_rocket.effects.gun.events.onShot", "rockets = rockets + 1")
    engine_AddVar("obj.playership1.slots", "rockets", "TGameSlot")
    for k, v in pairs({ class = "gun", itemType = "1", helper = "gun1" }) do
      engine_SetVar("obj.playership1.slots.rockets." .. k, v)
    end
    -- The enemy sets off from just ahead of the ship and stops a little on.
    makeObject("enemy", { spacemodel = "fighter", fraction = "red", SOClass = "2", max_name = "east", name = "enemy" })
  end,
  [20] = function()
    DemoFlightTick()
    engine_SetVar("obj.playership1.slots.rockets.item", "player_rocket")
    engine_PhCommand("enemy", "goToPoint", "", "40", "0", "0")
  end,
  [27] = function() engine_PhCommand("enemy", "stop") end,
  [30] = function()
    for _, p in ipairs({ "shield", "armor", "durability" }) do
      engine_SetVar("obj.enemy.param." .. p .. ".max", "10000")
      engine_SetVar("obj.enemy.param." .. p .. ".cur", "1000")
    end
    engine_SetVar("obj.enemy.param.defencefactor.cur", "100")
    engine_SetVar("obj.playership1.param.damagefactor.cur", "100")
    -- A cool ship stays in the base regime: at a temperature range of 0 the
    -- shots' heat would switch berserk (and its damage factor) on and off.
    engine_SetVar("obj.playership1.param.temperature.max", "1000")
    engine_SetVar("obj.playership1.param.temperature.min", "-1000")
    engine_SetVar("obj.playership1.param.temperature.cur", "0")
    engine_SetVar("obj.enemy.events.onDamaged", "hits = hits + 1")
    engine_SetVar("obj.playership1.rocketTarget", engine_GetHex("obj.enemy"))
    engine_SetVar("player.selfShipControl", "1")
    engine_Serv("DESKTOP", "MODE", "IMGAME")
    -- Every weapon off, the first rocket and gun picked; then both guns on:
    -- the trigger fires the guns, never the launcher.
    engine_Serv("GUNENGINE", "RESET")
    engine_Serv("GUNS", "PRESET", "0")
  end,
  -- The key goes down in the frames of tick 40.
  [41] = function() at[41] = shots end,
  [90] = function() at[90] = shots end,
  [130] = function() at[130] = shots end,
  [141] = function()
    at[141] = shots
    check(at[41] == 2, "the first pull fires both guns at once")
    -- Four shots a second: two guns, one every half second each.
    check(at[130] - at[90] == 16, "while held each gun fires every half second")
    if at[130] - at[90] ~= 16 then print("shots " .. at[90] .. " " .. at[130]) end
  end,
  [170] = function()
    check(shots == at[141], "nothing fires after the release")
    check(hits == shots and num("obj.enemy.param.shield.cur") == 1000 - 5 * shots,
          "every bullet hit the enemy and took its shield down")
    if hits ~= shots then print("hits " .. hits .. " of " .. shots .. " rockets " .. rockets .. " shield " .. num("obj.enemy.param.shield.cur")) end
    at.hits = hits
  end,
  [195] = function()
    -- Their lifetime is 2 s: any bullet still out would have hit by now.
    check(hits == at.hits, "no bullet is left flying")
  end,
  [210] = function()
    check(rockets == 1 and shots == at[141], "L launches one rocket and no bullet")
  end,
  [211] = function()
    print("ok done")
    quit()
  end,
}
for n = 3, 19 do steps[n] = DemoFlightTick end
flightScene(steps)
