-- A temperature regime of a class the read-out has no lamps for ends the
-- game with the read-out's text.
dofile("Scripts/flightlib.lua")
dofile("Scripts/statuslib.lua")

local steps = {
  [20] = function()
    engine_AddVar("obj.playership1.effects", "pshipRegime2", "TPlayerShipLSFreezeRegime")
    statusFlight()
  end,
  [30] = function()
    print("FAILED the game ran on")
    quit()
  end,
}
for n = 2, 19 do steps[n] = DemoFlightTick end
flightScene(steps)
