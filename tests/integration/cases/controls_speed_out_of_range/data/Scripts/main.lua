-- A throttle beyond 100 per cent is refused with its range and ends the run.
dofile("Scripts/flightlib.lua")

local steps = {
  [20] = function()
    print("ok sending")
    engine_Serv("SHIP", "SPEED", "SET", "150")
    print("ok went on")
  end,
  [22] = function()
    print("ok done")
    quit()
  end,
}
for n = 2, 19 do steps[n] = DemoFlightTick end
flightScene(steps)
