
-- Appended to the demo's main.lua by the run: once the world part stands,
-- a few frames captured at 1024 x 768 with the dialog panel up, then the
-- quit. The head viewport of the panel must show the head, not only its
-- clear (tools check_head.sh).
local demoTick = obj_Tick
local ticks = 0
function obj_Tick(ms)
  demoTick(ms)
  if not demo_world then return end
  ticks = ticks + 1
  if ticks == 30 then
    ini = ini or {}
    ini["capture_fps"] = "10"
    ini["capture_num_devices"] = "1"
    ini["capture_path_0"] = "capture0/"
    ini["capture_init"] = "1"
    engine_CaptureOn()
  elseif ticks == 45 then
    engine_CaptureOff()
    print("shot taken")
    engine_Serv("GAME", "QUIT")
  end
end
