-- A ship method the flight unit does not know is a service fault that ends the run.
dofile("Scripts/flightlib.lua")

local steps = {
  [20] = function()
    print("ok sending")
    engine_Serv("PHYSICS", "SHIP", "ROLL")
    print("ok went on")
  end,
  [22] = function()
    print("ok done")
    quit()
  end,
}
for n = 2, 19 do steps[n] = DemoFlightTick end
flightScene(steps)
