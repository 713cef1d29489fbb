-- For the cases that play the demo itself (run with dofile from what they
-- append to its main.lua): step(ticks) runs after each of the demo's ticks,
-- the profile starts at the fifth, and a run that never gets where it
-- should ends after 4000 ticks.
function DemoRunSteps(step)
  local demoTick, ticks = obj_Tick, 0
  function obj_Tick(ms)
    demoTick(ms)
    ticks = ticks + 1
    if ticks == 5 then DemoSavesStart() end
    if ticks > 4000 then
      print("FAILED stuck")
      engine_Serv("GAME", "QUIT")
      return
    end
    step(ticks)
  end
end

function DemoCheck(cond, what)
  print((cond and "ok " or "FAILED ") .. what)
  return cond
end
