dofile("Scripts/testlib.lua")
-- Frame time measured, not fixed: capture at 10 frames a second from the
-- second script tick to the ninth (700 ms of game time). Game time that
-- never runs ahead of the clock gives the real-time capture timer its frames.
local ticks = 0
function obj_Tick(ms)
  ticks = ticks + 1
  if ticks == 2 then
    ini = ini or {}
    ini["capture_fps"] = "10"
    ini["capture_num_devices"] = "1"
    ini["capture_path_0"] = "capture0/"
    ini["capture_init"] = "1"
    engine_CaptureOn()
    print("capture on")
  elseif ticks == 9 then
    engine_CaptureOff()
    print("capture off")
    quit()
  end
end
