dofile("Scripts/testlib.lua")
-- With fixed frame times the main loop does not wait out its 1 ms floor, so
-- the frames of this empty scene pass game time faster than the clock. The
-- fastest stretch between two ticks is asked, not the whole run: on a busy
-- machine many frames may take longer than 1 ms by themselves, but a wait
-- would hold every stretch to its game time.
local last, fastest, gameMs
function obj_Tick(ms)
  local now = engine_GetTickCount()
  if not last then
    last, gameMs = now, 0
    return
  end
  local ratio = (now - last) / 1e6 / ms
  if not fastest or ratio < fastest then fastest = ratio end
  last, gameMs = now, gameMs + ms
  if gameMs >= 4000 then
    check(fastest < 0.9, "game time ahead of real time")
    quit()
  end
end
