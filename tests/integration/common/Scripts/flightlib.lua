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
