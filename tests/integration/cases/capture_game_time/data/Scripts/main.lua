dofile("Scripts/testlib.lua")
-- Frame time measured, not fixed: capture at 10 frames a second from the
-- second script tick to the ninth (700 ms of game time). Game time that
-- never runs ahead of the clock gives the real-time capture timer its frames.
local ticks = 0
function obj_Tick(ms)
  ticks = ticks + 1
  if ticks == 2 then
    startCapture()
    print("capture on")
  elseif ticks == 9 then
    engine_CaptureOff()
    print("capture off")
    quit()
  end
end
