
-- Appended to the demo's main.lua by the run: once the world stands, the
-- derelict behind the gate is a hull of radius above 100 and every gun of
-- the demo carries its mark; the player's ship is put 150 behind it,
-- facing it, and fires its guns (the SPACE key's service) for half a
-- second. The HUD's markers are off: the station's would lie over the hull.
local function check(cond, what) print((cond and "ok " or "FAILED ") .. what) end
demo_markers_off = true
local demoTick = obj_Tick
local ticks = 0
function obj_Tick(ms)
  demoTick(ms)
  ticks = ticks + 1
  if ticks == 90 then
    check(demo_world == true and engine_GetVar("obj.hulk1.hex") ~= "0", "the hulk stands by tick 90")
    local r = tonumber(engine_GetVar("obj.hulk1.radius")) or 0
    check(r > 100, "the hulk's radius is above 100: " .. r)
    for _, item in ipairs({ "pilot_gun1", "pilot_gun2", "station_turret", "gun_red1", "gun_red2" }) do
      local shot = "items." .. item .. ".effects.gun.shots.s1"
      check(engine_IsVar(shot) == 1 and engine_GetVar(shot .. ".defectFx") == "demo_mark", item .. " marks")
    end
    hulkHits = 0
    engine_SetVar("obj.hulk1.events.onDamaged", "hulkHits = hulkHits + 1")
    local behind = engine_AddEncounterHelper(engine_GetVar("obj.hulk1.hex"), "hulk_range", "-150")
    engine_PhCommand("playership1", "teleport", "", behind)
  elseif ticks == 95 then
    PilotServ("GUNS", "SHOOTON")
    -- Held where it stands: the engine is at half once the player flies.
    engine_SetVar("obj.playership1.param.p_engine.cur", "0")
    print("fired")
  elseif ticks == 100 then
    PilotServ("GUNS", "SHOOTOFF")
  elseif ticks == 135 then
    check(hulkHits > 0, "the shots struck the hulk")
    print("ok done")
    engine_Serv("GAME", "QUIT")
  end
end
