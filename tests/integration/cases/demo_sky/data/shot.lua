
-- Appended to the demo's main.lua by the run: a few frames of the demo's
-- planet system captured, then the quit.
local demoTick = obj_Tick
local ticks = 0
function obj_Tick(ms)
  demoTick(ms)
  ticks = ticks + 1
  if ticks == 3 then
    ini = ini or {}
    ini["capture_fps"] = "10"
    ini["capture_num_devices"] = "1"
    ini["capture_path_0"] = "capture0/"
    ini["capture_init"] = "1"
    engine_CaptureOn()
  elseif ticks == 20 then
    engine_CaptureOff()
    print("shot taken")
    engine_Serv("GAME", "QUIT")
  end
end
