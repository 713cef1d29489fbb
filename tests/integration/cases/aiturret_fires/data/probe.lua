
-- Appended to the demo's main.lua by the run: the station's turret holds
-- fire while red is friends with everyone, and while the hostiles (the
-- player and blue1, parked beside the station) stay below its sector; it
-- fires once red1, circling above, turns blue. The gun's shots are counted.
local demoTick = obj_Tick
local ticks, phase, fired = 0, 0, 0
local turret = "items.station_turret"
local function check(cond, what)
  if cond then print("ok " .. what) else print("FAILED " .. what) end
end
function AiTurretShot()
  fired = fired + 1
end
local function nameOf(hex)
  for _, name in ipairs({ "playership1", "blue1", "blue2", "red1", "red2" }) do
    if engine_IsVar("obj." .. name) == 1 and engine_GetHex("obj." .. name) == hex then return name end
  end
  return "?" .. hex
end
local function target() return engine_GetVar(turret .. ".effects.gun.ai.bestEnemy") end
function obj_Tick(ms)
  demoTick(ms)
  ticks = ticks + 1
  if engine_IsVar("fractions.red") == 1 and phase < 2 then
    engine_SetVar("fractions.red.attitudes.blue", "60")
  end
  if phase == 0 and engine_IsVar(turret .. ".effects.gun.ai") == 1 then
    phase = 1
    engine_SetVar(turret .. ".effects.gun.events.onShot", "AiTurretShot()")
    check(engine_GetVar("ini.turretsEnabled") == "1", "the turret is armed")
  elseif phase == 1 and ticks >= 200 then
    check(fired == 0 and target() == "0", "no shot while nobody is hostile")
    engine_SetVar("fractions.red.attitudes.blue", "20")
    phase = 2
  elseif phase == 2 and ticks >= 400 then
    check(fired == 0 and target() == "0", "no shot while the hostiles are outside the sector")
    engine_SetVar("obj.red1.fraction", "blue")
    phase = 3
  elseif phase == 3 and fired > 0 then
    print("shot " .. fired .. " at " .. nameOf(target()))
    check(true, "the turret fired at a hostile")
    engine_Serv("GAME", "QUIT")
  elseif ticks > 1600 then
    print("FAILED no shot by tick " .. ticks)
    engine_Serv("GAME", "QUIT")
  end
end
