-- The HUD gauges for the fixtures: a lamp in the lamp array over a dark
-- back panel of its own, and a two-part bar bound to a parameter of an
-- object (red up to the value, blue after).
dofile("Scripts/screenlib.lua")

-- The lamp types, in their order.
gaugeLampTypes = {
  "itApproach", "itShieldOff", "itShieldOffPermanent", "itShieldDismount", "itArmorOff",
  "itArmorOffPermanent", "itArmorDismount", "itFire", "itCriticalDamageValue", "itAutopilot",
  "itMessage", "itDefendMode", "itAttackMode", "itHeatMode", "itFreezeMode",
  "itNormalizeMode", "itStealthMode", "itBerserkMode", "itIsDetected", "itImpact",
  "itMissileApproach", "itMissileDestroy", "itMineField", "itCriticalDamage", "itRepair",
  "itFreez", "itSafety", "itOnAim", "itOnGunning", "itNewMission",
  "itMissionComplete", "itMissionFailed", "itProtectWarning", "itFormation", "itCheckFormation",
}

-- The lamp of type name at (left, top), 40 x 20, green; out until lit. The
-- other types get lamps of no size, so INIT finds every one.
function gaugeLamp(name, left, top)
  for _, t in ipairs(gaugeLampTypes) do
    if t ~= name then addControl("IndicatorArray->" .. t, "TMegaButton", { VISIBLE = 0 }) end
  end
  addControl("IndicatorArray->lampback_" .. name, "TMegaButton",
    { LEFT = left - 10, TOP = top - 10, WIDTH = 60, HEIGHT = 40, COLOR = "FF202020" })
  addControl("IndicatorArray->" .. name, "TMegaButton",
    { LEFT = left, TOP = top, WIDTH = 40, HEIGHT = 20, COLOR = "FF00FF00", VISIBLE = 0 })
  engine_Desktop("IndicatorArray::INIT")
end

-- A bar named name at (left, top), width x 20, bound to the parameter param
-- of the game object at path.
function gaugeBar(name, left, top, width, path, param)
  addControl("desktop->" .. name, "TAHObjParamBar", {
    LEFT = left, TOP = top, WIDTH = width, HEIGHT = 20,
    DCOLOR1_100 = "FFFF0000", DCOLOR1_50 = "FFFF0000", DCOLOR1_25 = "FFFF0000",
    DCOLOR2_100 = "FF0000FF", DCOLOR2_50 = "FF0000FF", DCOLOR2_25 = "FF0000FF",
  })
  addControl(name .. "->Bar_1", "TMegaButton", {})
  addControl(name .. "->Bar_2", "TMegaButton", {})
  -- The handle first: the bar binds when the name arrives.
  engine_Desktop("update", name, "OBJPOINTER", engine_GetHex(path), "PARAMID", param)
end

-- The flight scene with the player's shield at 120 of 200 (held there),
-- a bar on it and the itImpact lamp lit on tick 20 for 300 ms; the run ends
-- on tick 30. Game ticks come every 100 ms, ten 10 ms frames: tick 20 is
-- frame 200, so the feed's pictures of frames 215 and 260 show the lamp lit
-- and gone out.
function gaugesFlight()
  local steps = {
    [20] = function()
      local shield = "obj.playership1.param.shield."
      engine_SetVar(shield .. "speed", "0")
      engine_SetVar(shield .. "max", "200")
      engine_SetVar(shield .. "cur", "120")
      gaugeBar("shieldbar", 100, 600, 200, "obj.playership1", "shield")
      gaugeLamp("itImpact", 400, 600)
      engine_Desktop("update", "IndicatorArray", "ACTIVEINDICATOR", "itImpact", "AUTOOFFTIME", "300")
      engine_Desktop("IndicatorArray::TURNON")
      -- The speed read-out on the ship, and the ship sent off to give it a
      -- speed to show.
      addControl("desktop->speedText", "TAHSpeed", { LEFT = 600, TOP = 10, WIDTH = 60, HEIGHT = 20, TEXT = "-" })
      engine_Desktop("update", "speedText", "OBJPOINTER", engine_GetHex("obj.playership1"))
      engine_PhCommand("playership1", "goToPoint", "", "0", "0", "5000")
      print("ok gauges up")
    end,
    [25] = function()
      local shown = getfast_text(get_hex("speedText"))
      local speed = engine_GetObjSpeed(engine_GetHex("obj.playership1"))
      -- The read-out shows the speed of the desktop's last tick, a frame
      -- behind the ship's: within a unit of it while the ship speeds up.
      local near = tonumber(shown) and tonumber(shown) > 0 and math.abs(tonumber(shown) - tonumber(speed)) <= 1
      check(near, "speed read-out " .. shown .. " is the ship's speed " .. speed)
    end,
    [30] = function()
      print("ok done")
      quit()
    end,
  }
  for n = 2, 19 do steps[n] = DemoFlightTick end
  flightScene(steps)
end
