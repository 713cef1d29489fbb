dofile("Scripts/testlib.lua")
-- Sets the capture settings, captures for a second or two of real time
-- while frames draw, then stops and quits; check_frames.sh looks at the files.
local started, stopped
function obj_Tick(ms)
  if not started then
    ini = ini or {}
    ini["capture_fps"] = "10"
    ini["capture_num_devices"] = "2"
    ini["capture_path_0"] = "capture0/"
    ini["capture_path_1"] = "capture1/"
    ini["capture_init"] = "1"
    engine_CaptureOn()
    started = os.time()
    print("capture on")
  elseif not stopped and os.time() - started >= 2 then
    stopped = true
    engine_CaptureOff()
    print("capture off")
    quit()
  end
end
