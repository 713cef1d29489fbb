dofile("Scripts/testlib.lua")
-- Post-processing on; frames captured for a second, then "blur" switched on
-- with a parameter through engine_UpdatePostProcess and frames captured for
-- another second (each capture run makes its own folder). The scene is the
-- clear colour only, so every frame, before and after, must still show it
-- (the probe runs after the game).
local started, phase
local function capture()
  ini = ini or {}
  ini["capture_fps"] = "10"
  ini["capture_num_devices"] = "1"
  ini["capture_path_0"] = "capture0/"
  ini["capture_init"] = "1"
  engine_CaptureOn()
end
function obj_Tick(ms)
  if not started then
    engine_EnableRender("1")
    capture()
    started = os.time()
    phase = 1
    print("capture on")
  elseif phase == 1 and os.time() - started >= 1 then
    engine_CaptureOff()
    SetPPParam("blur", "fBlurSpread", "(2)")
    capture()
    phase = 2
    print("blur on")
  elseif phase == 2 and os.time() - started >= 2 then
    phase = 3
    engine_CaptureOff()
    print("capture off")
    quit()
  end
end
