-- TARGET SETID with a name no marker has ends the program with the layer's
-- fault.
dofile("Scripts/markerlib.lua")

local steps = {
  [2] = markerScreen,
  [22] = function() enemyAt("enemy", 3000) end,
  [25] = function() markEnemy("enemy") end,
  [27] = function()
    print("ok sending")
    engine_Serv("TARGET", "SETID", "nosuch")
    print("FAILED went on")
  end,
}
for n = 3, 21 do steps[n] = DemoFlightTick end
flightScene(steps)
