-- The flying runs: the demo's flight scene (Scripts/flight.lua, with the
-- ship entries of Scripts/ships.lua; "before" copies both in) in the
-- generated planet system. flightScene(steps) loads it on the first tick,
-- then runs steps[n] (given the tick's ms) on tick n.
dofile("Scripts/testlib.lua")
dofile("Scripts/objectslib.lua")
dofile("Scripts/flight.lua")

function flightScene(steps)
  local frames = 0
  function obj_Tick(ms)
    frames = frames + 1
    if frames == 1 then
      loadSystem()
      makeFractions()
      DemoFlight()
    end
    if steps[frames] then steps[frames](ms) end
  end
end

-- The flight scene flying 19 ticks, then one service call with the given
-- words between "ok sending" and "ok went on"; "ok done" and quit two ticks on.
function flightServOnce(...)
  local words = { ... }
  local steps = {
    [20] = function()
      print("ok sending")
      engine_Serv(unpack(words))
      print("ok went on")
    end,
    [22] = function()
      print("ok done")
      quit()
    end,
  }
  for n = 2, 19 do steps[n] = DemoFlightTick end
  flightScene(steps)
end
