-- HELPER ADD with a kind no marker has: "incorrect helper type" and a
-- non-zero status.
dofile("Scripts/radarlib.lua")

local steps = {
  [22] = function() enemyAt("enemy", 3000) end,
  [25] = function()
    print("ok sending")
    engine_Serv("HELPER", "ADD", "cargo", engine_GetHex("obj.enemy"))
    print("FAILED went on")
  end,
}
for n = 3, 21 do steps[n] = DemoFlightTick end
flightScene(steps)
