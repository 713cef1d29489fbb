-- Appended to the demo's main.lua by the run: the red pair patrols, then
-- takes the ship model once blue2 is gone, calls for help, and both go for
-- the player's ship.
local demoTick = obj_Tick
local ticks = 0
local patrolled, model
local on = {}
function obj_Tick(ms)
  demoTick(ms)
  ticks = ticks + 1
  if not demo_fight then
    if engine_IsVar("obj.red1") == 1 and engine_GetVar("obj.red1.ai_model") == "patrol" then patrolled = true end
    if ticks > 1000 then print("FAILED the fight did not start") engine_Serv("GAME", "QUIT") end
    return
  end
  if not model then
    model = true
    check(patrolled, "the red pair patrols first")
    check(engine_GetVar("obj.red1.ai_model") == "wing" and engine_IsVar("obj.red1.ai.nearAttackedObj") == 1,
      "red1 takes the ship model")
    for _, s in ipairs({ "red1", "red2" }) do
      engine_SetVar("obj." .. s .. ".ai.help", "helped = (helped or 0) + 1")
    end
  end
  local p = engine_GetHex("obj.playership1")
  for _, s in ipairs({ "red1", "red2" }) do
    if engine_GetVar("obj." .. s .. ".ai.curEnemy") == p then on[s] = true end
  end
  if on.red1 and on.red2 and (helped or 0) > 0 then
    check(true, "the red pair goes for the player's ship")
    check(true, "a call for help was answered")
    engine_Serv("GAME", "QUIT")
  elseif ticks > 1400 then
    print("FAILED red1 " .. tostring(on.red1) .. " red2 " .. tostring(on.red2) .. " help " .. tostring(helped))
    engine_Serv("GAME", "QUIT")
  end
end
function check(cond, what)
  if cond then print("ok " .. what) else print("FAILED " .. what) end
end
