dofile("Scripts/testlib.lua")
-- Fixed 1 ms frames do not wait for the clock: 2000 ms of game time pass in
-- less real time (the frames of this empty scene take a fraction of that).
local start, gameMs
function obj_Tick(ms)
  if not start then
    start, gameMs = engine_GetTickCount(), 0
    return
  end
  gameMs = gameMs + ms
  if gameMs >= 2000 then
    local realMs = (engine_GetTickCount() - start) / 1e6
    check(realMs < gameMs, "game time ahead of real time")
    quit()
  end
end
