-- HELPER ADD ENEMY with the handle of a ship deleted two ticks before: the
-- handle names no live object, so the call fails with "critical error" and
-- the run ends with a non-zero status.
dofile("Scripts/radarlib.lua")

local handle
local steps = {
  [22] = function() enemyAt("enemy", 3000) end,
  [24] = function()
    handle = engine_GetHex("obj.enemy")
    engine_DelVar("obj.enemy")
  end,
  [27] = function()
    print("ok sending")
    engine_Serv("HELPER", "ADD", "ENEMY", handle)
    print("FAILED went on")
  end,
}
for n = 3, 21 do steps[n] = DemoFlightTick end
flightScene(steps)
