-- MAP SET with size 0: the scale would be one over it, so the call fails
-- with "critical error" and the run ends with a non-zero status.
dofile("Scripts/radarlib.lua")

local steps = {
  [2] = mapScreen,
  [22] = function()
    print("ok sending")
    engine_Serv("MAP", "SET", "", "0", "0", "90", "0")
    print("FAILED went on")
  end,
}
for n = 3, 21 do steps[n] = DemoFlightTick end
flightScene(steps)
