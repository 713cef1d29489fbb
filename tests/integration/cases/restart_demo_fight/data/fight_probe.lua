
-- Appended to the demo's main.lua by the run: once the red pair goes for
-- the player's ship, the ship is destroyed by one heavy hit; the new red
-- pair of the restart takes the ship model again and goes for the new
-- player's ship.
local function check(cond, what) print((cond and "ok " or "FAILED ") .. what) end
local demoTick = obj_Tick
local ticks, phase, first = 0, "fight", nil
local function onPlayer()
  local p = engine_GetHex("obj.playership1")
  for _, s in ipairs({ "red1", "red2" }) do
    if engine_IsVar("obj." .. s) ~= 1 or engine_GetVar("obj." .. s .. ".ai.curEnemy") ~= p then return false end
  end
  return true
end
function obj_Tick(ms)
  demoTick(ms)
  ticks = ticks + 1
  if ticks > 1800 then
    print("FAILED stuck in " .. phase)
    engine_Serv("GAME", "QUIT")
    return
  end
  if phase == "fight" and demo_fight and onPlayer() then
    check(true, "the red pair goes for the player's ship")
    phase, first = "lost", engine_GetVar("obj.playership1.hex")
    local e = "obj.playership1.effects.restartHit"
    engine_AddVar("obj.playership1.effects", "restartHit", "TDamageEffect")
    for _, k in ipairs({ "damage", "shieldDamage", "armorDamage" }) do engine_SetVar(e .. "." .. k, "100000") end
    engine_Execute(e .. ".events.onEnable", engine_GetHex(e), engine_GetHex("obj.playership1"))
  elseif phase == "lost" and not demo_fight then
    check(engine_GetVar("obj.playership1.hex") ~= first, "a new player's ship")
    phase = "again"
  elseif phase == "again" and demo_fight and onPlayer() then
    check(engine_GetVar("obj.red1.ai_model") == "wing", "the new red pair takes the ship model")
    check(true, "the new red pair goes for the new player's ship")
    print("ok done")
    engine_Serv("GAME", "QUIT")
  end
end
