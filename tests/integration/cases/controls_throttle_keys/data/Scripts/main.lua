-- The throttle keys of the HUD through the recorded input: W and S step the
-- engine's cur by a twentieth of its max, Z and X set the ends, C gives the
-- set throttle back, and the ship's speed (engine_GetObjSpeed) follows.
dofile("Scripts/flightlib.lua")
dofile("Scripts/pilot.lua")

local function num(path) return tonumber(engine_GetVar(path)) end
local function cur() return num("obj.playership1.param.p_engine.cur") end
local function speed() return tonumber(engine_GetObjSpeed(engine_GetHex("obj.playership1"))) end
local near = function(a, b) return math.abs(a - b) < 1e-3 end
local seen = {}

local steps = {
  [25] = function()
    -- The demo's guns carry no bullet type: the panel takes them as guns.
    for _, slot in ipairs(demoPlayerGuns) do engine_SetVar("items.player_" .. slot .. ".bulletType", "2") end
    engine_SetVar("player.selfShipControl", "1")
    engine_SetVar("obj.playership1.param.p_engine.max", "100")
    engine_SetVar("obj.playership1.param.p_engine.cur", "40")
    engine_Serv("DESKTOP", "MODE", "IMGAME")
  end,
  [35] = function() check(near(cur(), 50), "W steps cur up by a twentieth of max") end,
  [45] = function() check(near(cur(), 45), "S steps it down") end,
  [55] = function() check(near(cur(), 100), "Z sets the maximum") end,
  [145] = function() seen.max = speed() end,
  [155] = function() check(near(cur(), 5), "X sets a twentieth") end,
  [245] = function() seen.min = speed() end,
  [255] = function() check(near(cur(), 45), "C gives back the set throttle") end,
  [345] = function()
    seen.back = speed()
    -- The demo's ship tops at 120: the speed is the throttle's share of it.
    check(seen.max == 120 and seen.min == 6 and seen.back == 54, "the speed follows the keys")
    print("speeds " .. seen.max .. " " .. seen.min .. " " .. seen.back)
    print("ok done")
    quit()
  end,
}
for n = 2, 19 do steps[n] = DemoFlightTick end
flightScene(steps)
