-- The throttle commands on the player's ship: UP and DOWN step the engine's
-- cur by a twentieth of its max, MAX and MIN set the ends.
dofile("Scripts/flightlib.lua")

local function num(path) return tonumber(engine_GetVar(path)) end
local function cur() return num("obj.playership1.param.p_engine.cur") end
local function max() return num("obj.playership1.param.p_engine.max") end
local c0, m

local steps = {
  [20] = function()
    -- The demo's ship carries no engine figures: an engine of 200 at 40.
    engine_SetVar("obj.playership1.param.p_engine.max", "200")
    engine_SetVar("obj.playership1.param.p_engine.cur", "40")
    c0, m = cur(), max()
    print("engine " .. tostring(c0) .. " of " .. tostring(m))
    check(m ~= nil and m > 0, "the player's engine has a max")
    engine_Serv("SHIP", "SPEED", "UP")
    check(math.abs(cur() - (c0 + m / 20)) < 1e-3, "UP steps cur by a twentieth of max")
    engine_Serv("SHIP", "SPEED", "UP")
    engine_Serv("SHIP", "SPEED", "DOWN")
    check(math.abs(cur() - (c0 + m / 20)) < 1e-3, "DOWN steps it back")
    engine_Serv("ship", "speed", "max")
    check(math.abs(cur() - m) < 1e-3, "MAX sets cur to max")
  end,
  [21] = function()
    engine_Serv("SHIP", "SPEED", "MIN")
    check(math.abs(cur() - m / 20) < 1e-3, "MIN sets cur to a twentieth of max")
  end,
  [22] = function()
    print("ok done")
    quit()
  end,
}
for n = 2, 19 do steps[n] = DemoFlightTick end
flightScene(steps)
