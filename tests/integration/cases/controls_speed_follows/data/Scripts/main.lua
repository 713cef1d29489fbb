-- engine_GetObjSpeed (given the game object's handle) follows the throttle:
-- the ship gathers speed at a fifth of its top, more at the top, and the
-- handle of the body instead of the object is a fault naming it.
dofile("Scripts/flightlib.lua")

local function speed() return tonumber(engine_GetObjSpeed(engine_GetHex("obj.playership1"))) end
local s20, s100

local steps = {
  [20] = function()
    engine_SetVar("player.selfShipControl", "1")
    engine_SetVar("obj.playership1.param.p_engine.max", "100")
    engine_SetVar("obj.playership1.param.p_engine.cur", "0")
    engine_Serv("SHIP", "SPEED", "SET", "20")
  end,
  [300] = function()
    s20 = speed()
    print("speed at 20: " .. tostring(s20))
    -- The demo's ship tops at 120: a fifth is 24.
    check(s20 == 24, "at SET 20 the ship flies a fifth of its top speed")
    engine_Serv("SHIP", "SPEED", "MAX")
  end,
  [600] = function()
    s100 = speed()
    print("speed at max: " .. tostring(s100))
    check(s100 == 120, "at MAX the ship flies its top speed")
    engine_Serv("SHIP", "SPEED", "MIN")
  end,
  [900] = function()
    check(speed() == 6, "at MIN a twentieth")
    print("ok body handle next")
    engine_GetObjSpeed(engine_GetVar("obj.playership1.hex"))
  end,
}
for n = 2, 19 do steps[n] = DemoFlightTick end
steps[901] = function() print("ok done") quit() end
flightScene(steps)
