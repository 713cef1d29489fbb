-- A gun index beyond the five places shows its fault and the run goes on.
dofile("Scripts/flightlib.lua")

local steps = {
  [20] = function()
    print("ok sending")
    engine_Serv("GUNS", "SELECT", "7")
    print("ok went on")
  end,
  [22] = function()
    print("ok done")
    quit()
  end,
}
for n = 2, 19 do steps[n] = DemoFlightTick end
flightScene(steps)
